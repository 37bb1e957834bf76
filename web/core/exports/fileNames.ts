// Names of exported files. Each name is made from one reading of the clock.

const two = (n: number) => String(n).padStart(2, '0');

/**
 * base_YYYY-MM-DD_HHhMMmSSs.ext, date and time both on the local clock, so that the
 * date is the day the time belongs to.
 */
export function buildExportFileName(base = 'quillastro_session', extension = 'md', now: Date = new Date()): string {
  const date = `${now.getFullYear()}-${two(now.getMonth() + 1)}-${two(now.getDate())}`;
  const time = `${two(now.getHours())}h${two(now.getMinutes())}m${two(now.getSeconds())}s`;
  return `${base}_${date}_${time}.${extension}`;
}

/** quillastro-snapshot-<first 8 characters of the id>-YYYY-MM-DDTHH-MM-SS.json, in UTC. */
export function snapshotFileName(sessionId: string, now: Date = new Date()): string {
  const stamp = now.toISOString().slice(0, 19).replace(/[:.]/g, '-');
  return `quillastro-snapshot-${sessionId.slice(0, 8)}-${stamp}.json`;
}
