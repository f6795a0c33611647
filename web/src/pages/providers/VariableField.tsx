// One placeholder's input on a provider card. Keys stay masked until the user
// asks to see them.
import { useState } from "react";
import { Eye, EyeOff } from "lucide-react";
import { Button, Input, Label } from "@/components/ui";
import { getVarLabel } from "./variables";

interface VariableFieldProps {
  providerId: string;
  name: string;
  value: string;
  onChange: (value: string) => void;
  /** Replaces the plain input (the model select). */
  children?: React.ReactNode;
  labelExtra?: React.ReactNode;
}

export function VariableField({ providerId, name, value, onChange, children, labelExtra }: VariableFieldProps) {
  const [shown, setShown] = useState(false);
  const label = getVarLabel(name);
  const id = `${providerId}-${name}`;
  const secret = name === "API_KEY";
  return (
    <div className="flex flex-col gap-1.5">
      <div className="flex items-center gap-2">
        <Label htmlFor={id}>{label}</Label>
        {labelExtra}
      </div>
      {children ?? (
        <div className="flex items-center gap-2">
          <Input
            id={id}
            type={secret && !shown ? "password" : "text"}
            autoComplete="off"
            spellCheck={false}
            placeholder={`Enter ${label.toLowerCase()}`}
            value={value}
            onChange={(e) => onChange(e.target.value)}
          />
          {secret ? (
            <Button
              variant="ghost"
              size="icon-sm"
              aria-label={shown ? "Hide API key" : "Show API key"}
              title={shown ? "Hide API key" : "Show API key"}
              onClick={() => setShown(!shown)}
            >
              {shown ? <EyeOff /> : <Eye />}
            </Button>
          ) : null}
        </div>
      )}
    </div>
  );
}

interface VariableFieldsProps {
  providerId: string;
  /** The template's placeholders, in order. */
  names: string[];
  values: Record<string, string>;
  onChange: (name: string, value: string) => void;
  /** Beside a placeholder's label. */
  labelExtra?: (name: string) => React.ReactNode;
  /** In place of a placeholder's plain input. */
  control?: (name: string) => React.ReactNode;
}

/** A card's inputs, one a placeholder of its template. */
export function VariableFields({ providerId, names, values, onChange, labelExtra, control }: VariableFieldsProps) {
  return names.map((name) => (
    <VariableField
      key={name}
      providerId={providerId}
      name={name}
      value={values[name] ?? ""}
      onChange={(v) => onChange(name, v)}
      labelExtra={labelExtra?.(name)}
    >
      {control?.(name)}
    </VariableField>
  ));
}
