import { clsx, type ClassValue } from "clsx";
import { twMerge } from "tailwind-merge";
import { MERGED_CLASSES } from "./merged-classes";

/** Joins class names, drops empty ones, and lets a later Tailwind utility override an earlier conflicting one. */
export function cn(...inputs: ClassValue[]): string {
  const classes = clsx(inputs);
  return MERGED_CLASSES.get(classes) ?? twMerge(classes);
}
