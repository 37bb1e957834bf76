// How much of the web view's storage is used, for the history's gauge.
import type { StorageFigures, StorageUsage } from './types';

/** Local storage is budgeted at this fixed size; browsers give about 5 MB. */
export const LOCAL_STORAGE_QUOTA_BYTES = 4_500_000;
const CACHE_TTL_MS = 30_000;

let cached: { usage: StorageUsage; at: number } | null = null;

function figures(usage: number, quota: number): StorageFigures {
  return {
    usage,
    quota,
    percentage: Math.min(100, (usage / quota) * 100),
    available: Math.max(0, quota - usage),
  };
}

function localStorageBytes(): number {
  let chars = 0;
  for (let i = 0; i < localStorage.length; i += 1) {
    const key = localStorage.key(i);
    if (key === null) continue;
    chars += key.length + (localStorage.getItem(key)?.length ?? 0);
  }
  return chars * 2;
}

async function totalFigures(): Promise<StorageFigures | null> {
  const estimate = typeof navigator !== 'undefined' ? navigator.storage?.estimate : undefined;
  if (typeof estimate !== 'function') return null;
  try {
    const { usage = 0, quota = 0 } = await estimate.call(navigator.storage);
    return quota > 0 ? figures(usage, quota) : null;
  } catch (error) {
    console.warn('[StorageUsage] Storage estimate failed:', error);
    return null;
  }
}

export async function getStorageUsage(force = false): Promise<StorageUsage> {
  if (!force && cached && Date.now() - cached.at < CACHE_TTL_MS) return cached.usage;
  try {
    const usage: StorageUsage = {
      localStorage: figures(localStorageBytes(), LOCAL_STORAGE_QUOTA_BYTES),
      total: await totalFigures(),
    };
    cached = { usage, at: Date.now() };
    return usage;
  } catch (error) {
    console.error('[StorageUsage] Error while measuring storage:', error);
    return cached?.usage ?? { localStorage: figures(0, LOCAL_STORAGE_QUOTA_BYTES), total: null };
  }
}

export function invalidateStorageUsageCache(): void {
  cached = null;
}

const units = ['B', 'KB', 'MB', 'GB', 'TB'];

export function formatBytes(bytes: number): string {
  if (bytes === 0) return '0 B';
  const i = Math.floor(Math.log(bytes) / Math.log(1024));
  return `${(bytes / 1024 ** i).toFixed(1)} ${units[i]}`;
}
