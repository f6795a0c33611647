import type { LucideIcon } from "lucide-react";
import {
  AudioLines,
  ClipboardPen,
  EyeOff,
  Monitor,
  MessagesSquare,
  MessageSquareText,
  LoaderPinwheel,
  Plug,
  Power,
  SlidersHorizontal,
  SquareSlash,
  WandSparkles,
} from "lucide-react";

export interface MenuItem {
  icon: LucideIcon;
  label: string;
  href: string;
}

export interface MenuSection {
  label?: string;
  items: MenuItem[];
}

export interface FooterItem {
  icon: LucideIcon;
  label: string;
}

const MENU: { sections: MenuSection[]; footerItems: FooterItem[] } = {
  sections: [
    {
      items: [
        { icon: LoaderPinwheel, label: "Setup", href: "/dashboard" },
        { icon: MessagesSquare, label: "Chats", href: "/chats" },
      ],
    },
    {
      label: "Preferences",
      items: [
        { icon: WandSparkles, label: "System prompts", href: "/system-prompts" },
        { icon: MessageSquareText, label: "Responses", href: "/responses" },
        { icon: Monitor, label: "Screenshot", href: "/screenshot" },
        { icon: SquareSlash, label: "Cursor & Shortcuts", href: "/shortcuts" },
      ],
    },
    {
      label: "Features",
      items: [
        { icon: ClipboardPen, label: "Voice-to-Text", href: "/voice-to-text" },
        { icon: EyeOff, label: "Cloak", href: "/cloak" },
      ],
    },
    {
      label: "Settings",
      items: [
        { icon: SlidersHorizontal, label: "App Settings", href: "/settings" },
        { icon: Plug, label: "Providers", href: "/providers" },
        { icon: AudioLines, label: "Audio", href: "/audio" },
      ],
    },
  ],
  footerItems: [{ icon: Power, label: "Quit Ombrix" }],
};

/** The dashboard's menu: its sections and the footer entries. */
export function useMenuItems() {
  return MENU;
}

/** An item is active when the current path contains its path ("Chats" stays active on a conversation). */
export function isActivePath(pathname: string, href: string): boolean {
  return pathname.includes(href);
}
