// Theme (light, dark or following the system) and transparency of cards and
// popovers, applied to the root element and shared with the other window
// through storage events.
import {
  createContext,
  useCallback,
  useContext,
  useEffect,
  useLayoutEffect,
  useMemo,
  useState,
  type ReactNode,
} from "react";
import { STORAGE_KEYS } from "@/config/constants";
import { safeLocalStorage } from "@/lib/storage";

export type Theme = "light" | "dark" | "system";

export interface ThemeContextValue {
  theme: Theme;
  setTheme: (theme: Theme) => void;
  /** Whether the system's colour scheme is dark (read at each render). */
  isSystemThemeDark: boolean;
  /** 0 (opaque) to 100 (fully transparent). */
  transparency: number;
  onSetTransparency: (value: number) => void;
}

export const DEFAULT_TRANSPARENCY = 10;
const DARK_QUERY = "(prefers-color-scheme: dark)";

const ThemeContext = createContext<ThemeContextValue>({
  theme: "system",
  setTheme: () => {},
  isSystemThemeDark: false,
  transparency: DEFAULT_TRANSPARENCY,
  onSetTransparency: () => {},
});

function systemIsDark(): boolean {
  return typeof window.matchMedia === "function" && window.matchMedia(DARK_QUERY).matches;
}

function readTransparency(text: string | null): number | null {
  if (text === null || text === "") return null;
  const n = Number.parseInt(text, 10);
  return Number.isNaN(n) ? null : n;
}

/** The style values for a transparency: alpha of card backgrounds and their backdrop filter. */
export function transparencyStyle(transparency: number): { opacity: string; backdropBlur: string } {
  return {
    opacity: String((100 - transparency) / 100),
    backdropBlur: transparency > 0 ? "blur(12px)" : "none",
  };
}

function applyThemeClass(theme: Theme): void {
  const root = document.documentElement;
  root.classList.remove("light", "dark");
  root.classList.add(theme === "system" ? (systemIsDark() ? "dark" : "light") : theme);
}

interface ThemeProviderProps {
  children: ReactNode;
  defaultTheme?: Theme;
  storageKey?: string;
}

export function ThemeProvider({
  children,
  defaultTheme = "system",
  storageKey = STORAGE_KEYS.THEME,
}: ThemeProviderProps) {
  const [theme, setThemeState] = useState<Theme>(
    () => (safeLocalStorage.getItem(storageKey) as Theme | null) || defaultTheme,
  );
  const [transparency, setTransparency] = useState<number>(
    () => readTransparency(safeLocalStorage.getItem(STORAGE_KEYS.TRANSPARENCY)) ?? DEFAULT_TRANSPARENCY,
  );

  // Re-renders the users of `isSystemThemeDark` when the system scheme flips.
  const [, setSystemDark] = useState(systemIsDark);

  // Applied before the page is painted, so that the first frame already has its colours.
  useLayoutEffect(() => {
    applyThemeClass(theme);
    if (theme !== "system" || typeof window.matchMedia !== "function") return;
    const query = window.matchMedia(DARK_QUERY);
    const onChange = () => {
      applyThemeClass("system");
      setSystemDark(systemIsDark());
    };
    query.addEventListener("change", onChange);
    return () => query.removeEventListener("change", onChange);
  }, [theme]);

  useLayoutEffect(() => {
    const { opacity, backdropBlur } = transparencyStyle(transparency);
    const style = document.documentElement.style;
    style.setProperty("--opacity", opacity);
    style.setProperty("--backdrop-blur", backdropBlur);
  }, [transparency]);

  useEffect(() => {
    const onStorage = (e: StorageEvent) => {
      if (!e.newValue) return;
      if (e.key === STORAGE_KEYS.TRANSPARENCY) {
        const n = readTransparency(e.newValue);
        if (n !== null) setTransparency(n);
      } else if (e.key === storageKey) {
        setThemeState(e.newValue as Theme);
      }
    };
    window.addEventListener("storage", onStorage);
    return () => window.removeEventListener("storage", onStorage);
  }, [storageKey]);

  const setTheme = useCallback(
    (next: Theme) => {
      safeLocalStorage.setItem(storageKey, next);
      setThemeState(next);
    },
    [storageKey],
  );
  const onSetTransparency = useCallback((value: number) => {
    safeLocalStorage.setItem(STORAGE_KEYS.TRANSPARENCY, String(value));
    setTransparency(value);
  }, []);

  const isSystemThemeDark = systemIsDark();
  const value = useMemo(
    () => ({ theme, setTheme, isSystemThemeDark, transparency, onSetTransparency }),
    [theme, setTheme, isSystemThemeDark, transparency, onSetTransparency],
  );
  return <ThemeContext.Provider value={value}>{children}</ThemeContext.Provider>;
}

/** The theme; outside a ThemeProvider: "system", transparency 10 and operations that do nothing. */
export function useTheme(): ThemeContextValue {
  return useContext(ThemeContext);
}

/** True when the page is drawn dark right now (the root element's class). */
export function useIsDark(): boolean {
  const { theme, isSystemThemeDark } = useTheme();
  return theme === "dark" || (theme === "system" && isSystemThemeDark);
}
