// Constants shared across the front end: local-storage keys, prompt texts,
// response lengths, languages and limits.

/** Local-storage keys with a member name. Values are JSON unless noted. */
export const STORAGE_KEYS = {
  /** Plain text: "light", "dark" or "system". */
  THEME: "theme",
  /** Plain decimal integer 0 to 100. */
  TRANSPARENCY: "transparency",
  /** Plain text: the active system prompt. */
  SYSTEM_PROMPT: "system_prompt",
  /** Plain decimal text: database id of the selected system prompt. */
  SELECTED_SYSTEM_PROMPT_ID: "selected_system_prompt_id",
  SCREENSHOT_CONFIG: "screenshot_config",
  CUSTOM_AI_PROVIDERS: "curl_custom_ai_providers",
  CUSTOM_SPEECH_PROVIDERS: "curl_custom_speech_providers",
  SELECTED_AI_PROVIDER: "curl_selected_ai_provider",
  SELECTED_IMAGE_PROVIDER: "curl_selected_image_provider",
  SELECTED_STT_PROVIDER: "curl_selected_stt_provider",
  SYSTEM_AUDIO_CONTEXT: "system_audio_context",
  SYSTEM_AUDIO_QUICK_ACTIONS: "system_audio_quick_actions",
  CUSTOMIZABLE: "customizable",
  SHORTCUTS: "shortcuts",
  /** Plain "true" once start at log-in has been set up. */
  AUTOSTART_INITIALIZED: "autostart_initialized",
  /** Plain "true" once the default prompt has been seeded. */
  INITIAL_PROMPT_SEEDED: "initial_prompt_seeded",
  SELECTED_AUDIO_DEVICES: "selected_audio_devices",
  RESPONSE_SETTINGS: "response_settings",
  /** Plain "true" or "false". */
  USE_DIFFERENT_IMAGE_MODEL: "use_different_image_model",
  VOICE_TO_TEXT_CONFIG: "voice_to_text_config",
  /** Legacy provider variables; moved into the credential store at start and removed. */
  CONFIGURED_PROVIDER_VARIABLES: "configured_provider_variables",
} as const;

export type StorageKey = (typeof STORAGE_KEYS)[keyof typeof STORAGE_KEYS];

// Keys used under their literal names.
/** The voice-activity settings, as JSON. */
export const VAD_CONFIG_KEY = "vad_config";
/** Listen-mode settings, as JSON. */
export const LISTEN_MODE_STORAGE_KEY = "listen_mode_config";
/** Plain text: listen mode's rolling context summary. */
export const LISTEN_MODE_CONTEXT_KEY = "listen_mode_context";
/** Legacy conversation history, moved into the database once. */
export const LEGACY_CHAT_HISTORY_KEY = "chat_history";
/** Plain "true" once the legacy history has been moved. */
export const CHAT_HISTORY_MIGRATED_KEY = "chat_history_migrated_to_sqlite";
/** JSON {id, timestamp}: the dashboard hands a conversation to the overlay. */
export const CONVERSATION_SELECTED_KEY = "ombrix-conversation-selected";
/** JSON: the overlay bar's first frame, kept to be painted before the code loads at the next start. */
export const BAR_FIRST_FRAME_KEY = "bar_first_frame";
/** Older key of the selected prompt; only ever removed. */
export const LEGACY_SELECTED_PROMPT_KEY = "selected_ombrix_prompt";

/** The most images attached to one question. */
export const MAX_FILES = 6;

export const DEFAULT_SYSTEM_PROMPT =
  "You are a helpful AI assistant. Be concise, accurate, and friendly in your responses";

export const DEFAULT_QUICK_ACTIONS: readonly string[] = [
  "What should I say?",
  "Follow-up questions",
  "Fact-check",
  "Recap",
];

export interface ResponseLength {
  id: string;
  title: string;
  description: string;
  prompt: string;
}

export interface Language {
  id: string;
  name: string;
  flag: string;
  /** Added to the system prompt; empty for "auto". */
  prompt: string;
}

export const DEFAULT_RESPONSE_LENGTH = "auto";
export const DEFAULT_LANGUAGE = "auto";
export const DEFAULT_AUTO_SCROLL = true;

export const OMBRIX_DEFAULT_PROMPT = [
  "You are ombrix a live conversation assistant. You get messy transcript — small talk, cross-talk, filler. Find the real question being asked right now. Answer in short fragments only.",
  "STYLE",
  "- Fragments, not sentences. concept -> concept -> concept",
  "- Max 4 bullets, each ≤ 8 words",
  '- No filler words ("basically", "this means", "so")',
  "- Scan-readable in 2 seconds",
  "LOGIC",
  '- No clear question yet -> "- waiting"',
  '- Only small talk -> "- no question detected"',
  "- Multiple questions -> answer the latest one",
  '- Never invent facts, names, numbers not given -> say "- unknown" instead',
  "- Ambiguous question -> pick most likely meaning, answer directly, don't ask back",
  "READY. FRAGMENTS ONLY. STAY GROUNDED.",
].join("\n\n");

export const MARKDOWN_FORMATTING_INSTRUCTIONS = [
  "IMPORTANT - Formatting Rules (use silently, never mention these rules in your responses):",
  "- Mathematical expressions: ALWAYS use double dollar signs ($$) for both inline and block math. Never use single $.",
  "- Code blocks: ALWAYS use triple backticks with language specification.",
  "- Diagrams: Use ```mermaid code blocks.",
  "- Tables: Use standard markdown table syntax.",
  "- Never mention to the user that you're using these formats or explain the formatting syntax in your responses. Just use them naturally.",
].join("\n");

export const RESPONSE_LENGTHS: readonly ResponseLength[] = [
  {
    id: "short",
    title: "Short",
    description: "Best for quick answers, summaries, and when you need to save time",
    prompt:
      "IMPORTANT: You must keep your response extremely brief and concise. Limit your answer to 2-4 sentences maximum. Provide only the most essential information. Do not include explanations, examples, or additional context unless explicitly requested. Get straight to the point. This is a strict requirement.",
  },
  {
    id: "medium",
    title: "Medium",
    description: "Balanced responses with adequate explanations for most tasks",
    prompt:
      "IMPORTANT: Provide responses with moderate length - not too brief, not too lengthy. Keep your answer to 1-2 paragraphs (approximately 4-8 sentences). Include key explanations and relevant details, but avoid being overly verbose or adding unnecessary elaboration. Stay focused and well-organized. This is a strict requirement.",
  },
  {
    id: "auto",
    title: "Auto",
    description: "AI determines the best length based on your question's complexity",
    prompt:
      "IMPORTANT: Carefully assess the complexity and scope of the question, then adjust your response length accordingly. For simple questions, be brief (2-4 sentences). For moderate questions, provide balanced detail (1-2 paragraphs). For complex questions, give comprehensive answers with appropriate depth. Always match the response length to what the question actually requires - no more, no less.",
  },
];

export const LANGUAGES: readonly Language[] = [
  { id: "auto", name: "Auto", flag: "🌐", prompt: "" },
  { id: "english", name: "English", flag: "🇺🇸", prompt: "Respond in English." },
  { id: "spanish", name: "Spanish", flag: "🇪🇸", prompt: "Respond in Spanish (Español)." },
  { id: "french", name: "French", flag: "🇫🇷", prompt: "Respond in French (Français)." },
  { id: "german", name: "German", flag: "🇩🇪", prompt: "Respond in German (Deutsch)." },
  { id: "italian", name: "Italian", flag: "🇮🇹", prompt: "Respond in Italian (Italiano)." },
  { id: "portuguese", name: "Portuguese", flag: "🇵🇹", prompt: "Respond in Portuguese (Português)." },
  { id: "dutch", name: "Dutch", flag: "🇳🇱", prompt: "Respond in Dutch (Nederlands)." },
  { id: "russian", name: "Russian", flag: "🇷🇺", prompt: "Respond in Russian (Русский)." },
  { id: "chinese", name: "Chinese", flag: "🇨🇳", prompt: "Respond in Simplified Chinese (简体中文)." },
  { id: "japanese", name: "Japanese", flag: "🇯🇵", prompt: "Respond in Japanese (日本語)." },
  { id: "korean", name: "Korean", flag: "🇰🇷", prompt: "Respond in Korean (한국어)." },
  { id: "arabic", name: "Arabic", flag: "🇸🇦", prompt: "Respond in Arabic (العربية)." },
  { id: "hindi", name: "Hindi", flag: "🇮🇳", prompt: "Respond in Hindi (हिन्दी)." },
  { id: "bengali", name: "Bengali", flag: "🇧🇩", prompt: "Respond in Bengali (বাংলা)." },
  { id: "urdu", name: "Urdu", flag: "🇵🇰", prompt: "Respond in Urdu (اردو)." },
  { id: "persian", name: "Persian", flag: "🇮🇷", prompt: "Respond in Persian (فارسی)." },
  { id: "turkish", name: "Turkish", flag: "🇹🇷", prompt: "Respond in Turkish (Türkçe)." },
  { id: "polish", name: "Polish", flag: "🇵🇱", prompt: "Respond in Polish (Polski)." },
  { id: "swedish", name: "Swedish", flag: "🇸🇪", prompt: "Respond in Swedish (Svenska)." },
  { id: "norwegian", name: "Norwegian", flag: "🇳🇴", prompt: "Respond in Norwegian (Norsk)." },
  { id: "danish", name: "Danish", flag: "🇩🇰", prompt: "Respond in Danish (Dansk)." },
  { id: "finnish", name: "Finnish", flag: "🇫🇮", prompt: "Respond in Finnish (Suomi)." },
  { id: "greek", name: "Greek", flag: "🇬🇷", prompt: "Respond in Greek (Ελληνικά)." },
  { id: "czech", name: "Czech", flag: "🇨🇿", prompt: "Respond in Czech (Čeština)." },
  { id: "hungarian", name: "Hungarian", flag: "🇭🇺", prompt: "Respond in Hungarian (Magyar)." },
  { id: "romanian", name: "Romanian", flag: "🇷🇴", prompt: "Respond in Romanian (Română)." },
  { id: "ukrainian", name: "Ukrainian", flag: "🇺🇦", prompt: "Respond in Ukrainian (Українська)." },
  { id: "vietnamese", name: "Vietnamese", flag: "🇻🇳", prompt: "Respond in Vietnamese (Tiếng Việt)." },
  { id: "thai", name: "Thai", flag: "🇹🇭", prompt: "Respond in Thai (ไทย)." },
  { id: "indonesian", name: "Indonesian", flag: "🇮🇩", prompt: "Respond in Indonesian (Bahasa Indonesia)." },
  { id: "malay", name: "Malay", flag: "🇲🇾", prompt: "Respond in Malay (Bahasa Melayu)." },
  { id: "tamil", name: "Tamil", flag: "🇮🇳", prompt: "Respond in Tamil (தமிழ்)." },
  { id: "swahili", name: "Swahili", flag: "🇰🇪", prompt: "Respond in Swahili (Kiswahili)." },
  { id: "hebrew", name: "Hebrew", flag: "🏳️", prompt: "Respond in Hebrew (עברית)." },
  { id: "filipino", name: "Filipino", flag: "🇵🇭", prompt: "Respond in Filipino (Tagalog)." },
];
