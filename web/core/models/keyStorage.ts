// Provider keys between runs: the system credential store through the native
// commands. Keys are never written to browser storage; plain copies left there
// by earlier versions are only read and removed once the credential store holds them.
import { getShellBridge, invokeNative, isDesktopShell } from '@core/native';

export const LEGACY_KEY_PREFIX = 'quillastro-apikey-';

/** "stored": the credential store took it; "failed": it refused; "memory-only": no credential store here. */
export type KeySaveOutcome = 'stored' | 'failed' | 'memory-only';

function legacyStorage(): Storage | undefined {
  try {
    return globalThis.localStorage ?? undefined;
  } catch {
    return undefined;
  }
}

function readLegacyCopy(provider: string): string | null {
  try {
    const value = legacyStorage()?.getItem(LEGACY_KEY_PREFIX + provider);
    return value && value.trim() ? value.trim() : null;
  } catch {
    return null;
  }
}

function removeLegacyCopy(provider: string): void {
  try {
    legacyStorage()?.removeItem(LEGACY_KEY_PREFIX + provider);
  } catch {
    // nothing to do: the copy is tried again at the next load
  }
}

/** Calls a key command; false for an error answer, a rejection when the bridge itself is missing. */
async function keyCommand(command: string, args: Record<string, string>): Promise<{ ok: boolean; value?: unknown }> {
  if (!getShellBridge()) throw new Error(`Desktop shell bridge unavailable (command ${command})`);
  try {
    return { ok: true, value: await invokeNative(command, args) };
  } catch {
    return { ok: false };
  }
}

/**
 * Stores a key. A legacy copy is removed only once the credential store holds the
 * new key, so a refused save never loses the key it came from.
 */
export async function saveApiKey(provider: string, key: string): Promise<KeySaveOutcome> {
  absentKeys.delete(provider);
  if (!isDesktopShell()) {
    removeLegacyCopy(provider);
    return 'memory-only';
  }
  const { ok } = await keyCommand('api_key_save', { provider, key });
  if (!ok) return 'failed';
  removeLegacyCopy(provider);
  return 'stored';
}

export async function clearApiKey(provider: string): Promise<void> {
  absentKeys.delete(provider);
  if (isDesktopShell()) await keyCommand('api_key_clear', { provider });
  removeLegacyCopy(provider);
}

// Providers whose plain copy the credential store refused at the last load.
const refusedLegacyCopies = new Set<string>();

export function legacyCopyRefused(provider: string): boolean {
  return refusedLegacyCopies.has(provider);
}

// Providers the credential store answered it holds no key for at the last
// read. The page puts keys there only through saveApiKey, so a run does not ask
// again before every turn (each ask is a round trip to the store on the
// window's thread); reading all keys (at start) asks afresh.
const absentKeys = new Set<string>();

export async function loadApiKey(provider: string, fresh = false): Promise<string | null> {
  refusedLegacyCopies.delete(provider);
  const inShell = isDesktopShell();
  if (inShell && (fresh || !absentKeys.has(provider))) {
    const { ok, value } = await keyCommand('api_key_load', { provider });
    absentKeys.delete(provider);
    if (ok && typeof value === 'string' && value.trim()) return value.trim();
    if (ok) absentKeys.add(provider);
  }
  const legacy = readLegacyCopy(provider);
  if (legacy === null) return null;
  if (inShell) {
    const { ok } = await keyCommand('api_key_save', { provider, key: legacy });
    if (ok) {
      absentKeys.delete(provider);
      removeLegacyCopy(provider);
    } else refusedLegacyCopies.add(provider);
  }
  return legacy;
}

export async function loadApiKeys(providers: readonly string[]): Promise<Record<string, string>> {
  const found = await Promise.all(providers.map(async (p) => [p, await loadApiKey(p, true)] as const));
  const keys: Record<string, string> = {};
  for (const [provider, key] of found) if (key !== null) keys[provider] = key;
  return keys;
}

/**
 * Keys that an earlier settings save still holds. They stay in that save until the
 * credential store has taken each of them (see `pendingLegacySettingsKeys`).
 */
const pendingLegacyKeys = new Map<string, string>();

export function pendingLegacySettingsKeys(): Record<string, string> | undefined {
  return pendingLegacyKeys.size > 0 ? Object.fromEntries(pendingLegacyKeys) : undefined;
}

/** Moves keys of an earlier settings save into the credential store, without waiting. */
export function migrateLegacySettingsKeys(persisted: unknown): void {
  const legacy = (persisted as { apiKeys?: unknown } | null | undefined)?.apiKeys;
  if (!legacy || typeof legacy !== 'object' || Array.isArray(legacy)) return;
  for (const [provider, value] of Object.entries(legacy as Record<string, unknown>)) {
    if (typeof value !== 'string' || !value.trim()) continue;
    const key = value.trim();
    pendingLegacyKeys.set(provider, key);
    saveApiKey(provider, key)
      .then((outcome) => {
        if (outcome === 'stored') {
          if (pendingLegacyKeys.get(provider) === key) pendingLegacyKeys.delete(provider);
        } else if (outcome === 'failed') {
          console.warn(
            `[Settings] Key migration failed for ${provider}:`,
            'credential store refused the key; kept for the next start',
          );
        }
      })
      .catch((error: unknown) => console.warn(`[Settings] Key migration failed for ${provider}:`, error));
  }
  console.info('[Settings] API keys migrated to secure storage.');
}

/**
 * The user changed or cleared the key: the old plain key, whether still waiting in
 * the settings save or left as a plain copy, must not come back at the next start.
 */
export function forgetLegacyKey(provider: string): void {
  pendingLegacyKeys.delete(provider);
  refusedLegacyCopies.delete(provider);
  removeLegacyCopy(provider);
}

/** Test hook: forget pending legacy keys. */
export function resetPendingLegacyKeysForTests(): void {
  pendingLegacyKeys.clear();
  refusedLegacyCopies.clear();
}
