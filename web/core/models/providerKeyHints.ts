// What a key of each provider looks like and where the user creates one.
import type { ProviderId } from './catalogue';
import { getProviderLabel } from './pricing';

export interface ProviderKeyHint {
  docsUrl: string;
  keyPrefix: string;
  placeholder: string;
}

const hint = (provider: ProviderId, docsUrl: string, keyPrefix = ''): ProviderKeyHint => ({
  docsUrl,
  keyPrefix,
  // The placeholder of a provider without a prefix is French in every language.
  placeholder: keyPrefix ? `${keyPrefix}...` : `Entrez votre clé API ${getProviderLabel(provider)}`,
});

export const providerKeyHints: Readonly<Record<ProviderId, ProviderKeyHint>> = Object.freeze({
  openai: hint('openai', 'https://platform.openai.com/api-keys', 'sk-'),
  anthropic: hint('anthropic', 'https://console.anthropic.com/settings/keys', 'sk-ant-'),
  google: hint('google', 'https://aistudio.google.com/app/apikey'),
  mistral: hint('mistral', 'https://console.mistral.ai/api-keys'),
  xai: hint('xai', 'https://console.x.ai/', 'xai-'),
  deepseek: hint('deepseek', 'https://platform.deepseek.com/api_keys', 'sk-'),
  cohere: hint('cohere', 'https://dashboard.cohere.com/api-keys'),
  qwen: hint('qwen', 'https://modelstudio.console.alibabacloud.com/', 'sk-'),
  moonshot: hint('moonshot', 'https://platform.moonshot.ai/console/api-keys', 'sk-'),
  ai21: hint('ai21', 'https://studio.ai21.com/account/api-key'),
  ollama: hint('ollama', 'https://ollama.com/download'),
});

/** True when the provider expects a prefix and the key does not begin with it. */
export function keyLacksExpectedPrefix(provider: string, key: string | undefined): boolean {
  if (!key || !Object.hasOwn(providerKeyHints, provider)) return false;
  const { keyPrefix } = providerKeyHints[provider as ProviderId];
  return keyPrefix !== '' && !key.startsWith(keyPrefix);
}
