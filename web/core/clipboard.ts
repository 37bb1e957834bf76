// Writing to the clipboard from a click whose text is still being prepared.

/**
 * Writes `text` (null: nothing to copy) to the clipboard. WebKit refuses a
 * write that starts after the click has returned, so the write starts at
 * once with a clipboard item whose content waits for the text; where no such
 * item exists, the text is written once it is ready. True when it was written.
 */
export async function writeClipboardText(text: Promise<string | null>): Promise<boolean> {
  const clipboard = typeof navigator === 'undefined' ? undefined : navigator.clipboard;
  if (!clipboard) return false;
  let nothing = false;
  if (typeof ClipboardItem === 'function' && typeof clipboard.write === 'function') {
    const content = text.then((value) => {
      if (value === null) {
        nothing = true;
        throw new Error('nothing to copy');
      }
      return new Blob([value], { type: 'text/plain' });
    });
    try {
      await clipboard.write([new ClipboardItem({ 'text/plain': content })]);
      return true;
    } catch (error) {
      if (nothing) return false;
      console.warn('[Clipboard] Item write refused, writing the text:', error);
    }
  }
  const value = await text;
  if (value === null) return false;
  try {
    await clipboard.writeText(value);
    return true;
  } catch (error) {
    console.error('[Clipboard] Write failed:', error);
    return false;
  }
}
