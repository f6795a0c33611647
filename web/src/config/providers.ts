// Built-in AI and speech-to-text providers.
//
// A provider is described by a curl command line with double-brace
// placeholders ({{API_KEY}}, {{MODEL}}, …). The request engines parse the
// template, fill it and send it; nothing here is ever run as a command.

export type ApiFormat = "openai" | "anthropic";

export interface Provider {
  /** Unique within its catalogue. */
  id: string;
  /** Display name; the built-in AI entries have none (the provider pages name them). */
  name?: string;
  /** The request template; empty for the local recogniser. */
  curl: string;
  /** Where the answer text lies in the response JSON, e.g. "choices[0].message.content". */
  responseContentPath: string;
  /** True: the answer arrives as server-sent events; false: as one body. */
  streaming: boolean;
  /** True for providers the user added. */
  isCustom?: boolean;
  /** Custom AI providers only: the shape of the generated template. */
  apiFormat?: ApiFormat;
  /** True only for the local recogniser, which the core transcribes. */
  isLocalWhisper?: boolean;
}

const chatBody = (imagePart: string, extra = "") => `'{
    "model": "{{MODEL}}",
    "messages": [
      {
        "role": "system",
        "content": "{{SYSTEM_PROMPT}}"
      },
      {
        "role": "user",
        "content": [
          {
            "type": "text",
            "text": "{{TEXT}}"
          },
          ${imagePart}
        ]
      }
    ]${extra}
  }'`;

const IMAGE_URL_PART = `{
            "type": "image_url",
            "image_url": {
              "url": "data:image/png;base64,{{IMAGE}}"
            }
          }`;

const MISTRAL_IMAGE_PART = `{
            "type": "image_url",
            "image_url": "data:image/png;base64,{{IMAGE}}"
          }`;

const GROQ_EXTRA_FIELDS = `,
    "temperature": 1,
    "max_completion_tokens": 8192,
    "top_p": 1,
    "stream": true,
    "reasoning_effort": "medium",
    "stop": null`;

const CHAT_PATH = "choices[0].message.content";

export const AI_PROVIDERS: Provider[] = [
  {
    id: "openai",
    curl: `curl https://api.openai.com/v1/chat/completions \\
  -H "Content-Type: application/json" \\
  -H "Authorization: Bearer {{API_KEY}}" \\
  -d ${chatBody(IMAGE_URL_PART)}`,
    responseContentPath: CHAT_PATH,
    streaming: true,
  },
  {
    id: "claude",
    curl: `curl https://api.anthropic.com/v1/messages \\
  -H "x-api-key: {{API_KEY}}" \\
  -H "anthropic-version: 2023-06-01" \\
  -H "anthropic-dangerous-direct-browser-access: true" \\
  -H "content-type: application/json" \\
  -d '{
    "model": "{{MODEL}}",
    "system": "{{SYSTEM_PROMPT}}",
    "messages": [
      {
        "role": "user",
        "content": [
          {
            "type": "text",
            "text": "{{TEXT}}"
          },
          {
            "type": "image",
            "source": {
              "type": "base64",
              "media_type": "image/png",
              "data": "{{IMAGE}}"
            }
          }
        ]
      }
    ],
    "max_tokens": 1024
  }'`,
    responseContentPath: "content[0].text",
    streaming: true,
  },
  {
    id: "grok",
    curl: `curl https://api.x.ai/v1/chat/completions \\
  -H "Content-Type: application/json" \\
  -H "Authorization: Bearer {{API_KEY}}" \\
  -d ${chatBody(IMAGE_URL_PART)}`,
    responseContentPath: CHAT_PATH,
    streaming: true,
  },
  {
    id: "gemini",
    curl: `curl https://generativelanguage.googleapis.com/v1beta/openai/chat/completions \\
  -H "Authorization: Bearer {{API_KEY}}" \\
  -H "Content-Type: application/json" \\
  -d ${chatBody(IMAGE_URL_PART)}`,
    responseContentPath: CHAT_PATH,
    streaming: true,
  },
  {
    id: "mistral",
    curl: `curl https://api.mistral.ai/v1/chat/completions \\
  -H "Content-Type: application/json" \\
  -H "Authorization: Bearer {{API_KEY}}" \\
  -d ${chatBody(MISTRAL_IMAGE_PART)}`,
    responseContentPath: CHAT_PATH,
    streaming: true,
  },
  {
    id: "cohere",
    curl: `curl -X POST https://api.cohere.com/v2/chat \\
  -H "Authorization: Bearer {{API_KEY}}" \\
  -H "Content-Type: application/json" \\
  -d '{
    "model": "{{MODEL}}",
    "preamble": "{{SYSTEM_PROMPT}}",
    "messages": [
      {
        "role": "user",
        "content": [
          {
            "type": "text",
            "text": "{{TEXT}}"
          },
          ${IMAGE_URL_PART}
        ]
      }
    ]
  }'`,
    responseContentPath: "message.content[0].text",
    streaming: true,
  },
  {
    id: "groq",
    curl: `curl https://api.groq.com/openai/v1/chat/completions \\
  -H "Content-Type: application/json" \\
  -H "Authorization: Bearer {{API_KEY}}" \\
  -d ${chatBody(IMAGE_URL_PART, GROQ_EXTRA_FIELDS)}`,
    responseContentPath: CHAT_PATH,
    streaming: true,
  },
  {
    id: "perplexity",
    curl: `curl -X POST https://api.perplexity.ai/chat/completions \\
  -H "Authorization: Bearer {{API_KEY}}" \\
  -H "Content-Type: application/json" \\
  -d ${chatBody(IMAGE_URL_PART)}`,
    responseContentPath: CHAT_PATH,
    streaming: true,
  },
  {
    id: "openrouter",
    curl: `curl https://openrouter.ai/api/v1/chat/completions \\
  -H "Content-Type: application/json" \\
  -H "Authorization: Bearer {{API_KEY}}" \\
  -d ${chatBody(IMAGE_URL_PART)}`,
    responseContentPath: CHAT_PATH,
    streaming: true,
  },
  {
    id: "ollama",
    curl: `curl -X POST http://localhost:11434/v1/chat/completions \\
  -H "Authorization: Bearer {{API_KEY}}" \\
  -H "Content-Type: application/json" \\
  -d ${chatBody(IMAGE_URL_PART)}`,
    responseContentPath: CHAT_PATH,
    streaming: true,
  },
  {
    id: "deepseek",
    curl: `curl https://api.deepseek.com/v1/chat/completions \\
  -H "Content-Type: application/json" \\
  -H "Authorization: Bearer {{API_KEY}}" \\
  -d ${chatBody(IMAGE_URL_PART)}`,
    responseContentPath: CHAT_PATH,
    streaming: true,
  },
];

export const SPEECH_TO_TEXT_PROVIDERS: Provider[] = [
  {
    id: "local-whisper",
    name: "Local Whisper (Offline)",
    curl: "",
    responseContentPath: "text",
    streaming: false,
    isLocalWhisper: true,
  },
  {
    id: "openai-whisper",
    name: "OpenAI Whisper",
    curl: `curl -X POST https://api.openai.com/v1/audio/transcriptions \\
  -H "Authorization: Bearer {{API_KEY}}" \\
  -F "file={{AUDIO}}" \\
  -F "model={{MODEL}}"`,
    responseContentPath: "text",
    streaming: false,
  },
  {
    id: "groq",
    name: "Groq Whisper",
    curl: `curl -X POST https://api.groq.com/openai/v1/audio/transcriptions \\
  -H "Authorization: bearer {{API_KEY}}" \\
  -F "file={{AUDIO}}" \\
  -F "model={{MODEL}}" \\
  -F "temperature=0" \\
  -F "response_format=text" \\
  -F "language=en"`,
    responseContentPath: "text",
    streaming: false,
  },
  {
    id: "elevenlabs-stt",
    name: "ElevenLabs Speech-to-Text",
    curl: `curl -X POST https://api.elevenlabs.io/v1/speech-to-text \\
  -H "xi-api-key: {{API_KEY}}" \\
  -F "file={{AUDIO}}" \\
  -F "model_id={{MODEL}}"`,
    responseContentPath: "text",
    streaming: false,
  },
  {
    id: "google-stt",
    name: "Google Speech-to-Text",
    curl: `curl -X POST https://speech.googleapis.com/v1/speech:recognize \\
  -H "Authorization: Bearer {{API_KEY}}" \\
  -H "Content-Type: application/json" \\
  -H "x-goog-user-project: {{PROJECT_ID}}" \\
  -d '{
    "config": {
      "encoding": "LINEAR16",
      "sampleRateHertz": 16000,
      "languageCode": "en-US"
    },
    "audio": {
      "content": "{{AUDIO}}"
    }
  }'`,
    responseContentPath: "results[0].alternatives[0].transcript",
    streaming: false,
  },
  {
    id: "deepgram-stt",
    name: "Deepgram Speech-to-Text",
    curl: `curl -X POST "https://api.deepgram.com/v1/listen?model={{MODEL}}" \\
  -H "Authorization: TOKEN {{API_KEY}}" \\
  -H "Content-Type: audio/wav" \\
  --data-binary {{AUDIO}}`,
    responseContentPath: "results.channels[0].alternatives[0].transcript",
    streaming: false,
  },
  {
    id: "azure-stt",
    name: "Azure Speech-to-Text",
    curl: `curl -X POST "https://{{REGION}}.stt.speech.microsoft.com/speech/recognition/conversation/cognitiveservices/v1?language=en-US" \\
  -H "Ocp-Apim-Subscription-Key: {{API_KEY}}" \\
  -H "Content-Type: audio/wav" \\
  --data-binary {{AUDIO}}`,
    responseContentPath: "DisplayText",
    streaming: false,
  },
  {
    id: "speechmatics-stt",
    name: "Speechmatics",
    curl: `curl -X POST https://asr.api.speechmatics.com/v2/jobs \\
  -H "Authorization: Bearer {{API_KEY}}" \\
  -F "data_file={{AUDIO}}" \\
  -F 'config={"type": "transcription", "transcription_config": {"language": "en"}}'`,
    responseContentPath: "job.id",
    streaming: false,
  },
  {
    id: "rev-ai-stt",
    name: "Rev.ai Speech-to-Text",
    curl: `curl -X POST https://api.rev.ai/speechtotext/v1/jobs \\
  -H "Authorization: Bearer {{API_KEY}}" \\
  -F "media={{AUDIO}}" \\
  -F "options={{OPTIONS}}"`,
    responseContentPath: "id",
    streaming: false,
  },
  {
    id: "ibm-watson-stt",
    name: "IBM Watson Speech-to-Text",
    curl: `curl -X POST https://api.us-south.speech-to-text.watson.cloud.ibm.com/v1/recognize \\
  -H "Authorization: Basic {{API_KEY}}" \\
  -H "Content-Type: audio/wav" \\
  --data-binary {{AUDIO}}`,
    responseContentPath: "results[0].alternatives[0].transcript",
    streaming: false,
  },
];

/**
 * Speech-to-text services whose answer is the id of a batch job rather than a
 * transcript; they cannot transcribe a live clip.
 */
export const JOB_BASED_STT_PROVIDER_IDS: readonly string[] = ["speechmatics-stt", "rev-ai-stt"];
