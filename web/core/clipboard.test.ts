import { writeClipboardText } from './clipboard';

class FakeItem {
  constructor(readonly items: Record<string, Promise<Blob>>) {}
}

function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

function installClipboard(withItems: boolean) {
  const calls: string[] = [];
  const written: string[] = [];
  const clipboard = {
    write: vi.fn(async (items: FakeItem[]) => {
      calls.push('write');
      written.push(await (await items[0].items['text/plain']).text());
    }),
    writeText: vi.fn(async (text: string) => {
      calls.push('writeText');
      written.push(text);
    }),
  };
  Object.defineProperty(navigator, 'clipboard', { value: clipboard, configurable: true });
  if (withItems) vi.stubGlobal('ClipboardItem', FakeItem);
  else vi.stubGlobal('ClipboardItem', undefined);
  return { calls, written };
}

afterEach(() => {
  vi.unstubAllGlobals();
  Reflect.deleteProperty(navigator, 'clipboard');
});

describe('writeClipboardText', () => {
  test('starts the write inside the click, before the text is ready, and writes the text once it is', async () => {
    const { calls, written } = installClipboard(true);
    const text = deferred<string | null>();
    const done = writeClipboardText(text.promise);
    // Nothing has been awaited yet: the write must already have started.
    expect(calls).toEqual(['write']);
    text.resolve('{"session": 1}');
    await expect(done).resolves.toBe(true);
    expect(written).toEqual(['{"session": 1}']);
  });

  test.each([
    ['with clipboard items', true],
    ['without them', false],
  ])('nothing to copy writes nothing and answers false (%s)', async (_, withItems) => {
    const { written } = installClipboard(withItems);
    await expect(writeClipboardText(Promise.resolve(null))).resolves.toBe(false);
    expect(written).toEqual([]);
  });

  test('without clipboard items the text is written once ready', async () => {
    const { calls, written } = installClipboard(false);
    await expect(writeClipboardText(Promise.resolve('abc'))).resolves.toBe(true);
    expect(calls).toEqual(['writeText']);
    expect(written).toEqual(['abc']);
  });
});
