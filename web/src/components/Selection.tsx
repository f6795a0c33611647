import {
  Select,
  SelectContent,
  SelectGroup,
  SelectItem,
  SelectLabel,
  SelectTrigger,
  SelectValue,
} from "@/components/ui/select";
import { Spinner } from "@/components/ui/spinner";

export interface SelectionOption {
  value: string;
  label: string;
  isCustom?: boolean;
}

interface SelectionProps {
  selected?: string;
  onChange: (value: string) => void;
  options: SelectionOption[];
  placeholder?: string;
  isLoading?: boolean;
  disabled?: boolean;
}

/** A select box listing custom options first, under their own heading. */
export function Selection({
  selected,
  onChange,
  options,
  placeholder,
  isLoading = false,
  disabled = false,
}: SelectionProps) {
  const custom = options.filter((o) => o.isCustom);
  const builtIn = options.filter((o) => !o.isCustom);
  return (
    <Select value={selected || undefined} onValueChange={onChange} disabled={isLoading || disabled}>
      <SelectTrigger>
        {isLoading ? (
          <span className="flex items-center gap-2">
            Loading... <Spinner />
          </span>
        ) : (
          <SelectValue placeholder={placeholder} />
        )}
      </SelectTrigger>
      <SelectContent>
        {custom.length > 0 ? (
          <SelectGroup className="mb-1 border-b pb-1">
            <SelectLabel>Custom AI Providers</SelectLabel>
            {custom.map((o) => (
              <SelectItem key={o.value} value={o.value}>
                {o.label}
              </SelectItem>
            ))}
          </SelectGroup>
        ) : null}
        {builtIn.map((o) => (
          <SelectItem key={o.value} value={o.value}>
            {o.label}
          </SelectItem>
        ))}
      </SelectContent>
    </Select>
  );
}
