import { compressToUTF16 } from 'lz-string';
import type { CompressionJob } from './mapCompression.worker';
import { compressValue } from './compression';
import { SessionMapWriter, type CompressionChannel } from './mapWriter';

/** A compression channel that answers only when told to, as a busy worker would. */
function manualChannel() {
  const jobs: CompressionJob[] = [];
  const channel: CompressionChannel = { post: (job) => void jobs.push(job), onResult: null, onFailure: null };
  return {
    channel,
    jobs,
    /** Answers the oldest job not answered yet. */
    answer() {
      const job = jobs.shift()!;
      channel.onResult!({ seq: job.seq, compressed: compressValue(job.text) });
    },
  };
}

const text = (n: number) =>
  JSON.stringify({ state: { sessions: { [`s${n}`]: { id: `s${n}`, title: 'x'.repeat(50) } } }, version: 1 });

describe('SessionMapWriter', () => {
  test('without a worker the value is stored before write returns, and its error is thrown', () => {
    const writer = new SessionMapWriter(null);
    const stored: (string | null)[] = [];
    expect(writer.write('k', text(1), (c) => void stored.push(c))).toBeUndefined();
    expect(stored).toEqual([compressToUTF16(text(1))]);
    const failure = new DOMException('full', 'QuotaExceededError');
    expect(() =>
      writer.write('k', text(2), () => {
        throw failure;
      }),
    ).toThrow(failure);
  });

  test('with a worker it stores the same bytes once compressed, and reads as written meanwhile', async () => {
    const { channel, answer } = manualChannel();
    const writer = new SessionMapWriter(channel);
    const store = vi.fn();
    const written = writer.write('k', text(1), store);
    expect(store).not.toHaveBeenCalled();
    expect(writer.pendingText('k')).toBe(text(1));
    answer();
    await expect(written).resolves.toBeUndefined();
    expect(store).toHaveBeenCalledWith(compressToUTF16(text(1)));
    expect(writer.pendingText('k')).toBeNull();
  });

  test('a burst of writes stores only the newest value, and every caller learns it is written', async () => {
    const { channel, jobs, answer } = manualChannel();
    const writer = new SessionMapWriter(channel);
    const store = vi.fn();
    const writes = [1, 2, 3].map((n) => writer.write('k', text(n), (c) => store(n, c)));
    // One compression at a time: the second and third wait for the first.
    expect(jobs.map((j) => j.text)).toEqual([text(1)]);
    answer();
    expect(store).not.toHaveBeenCalled();
    expect(jobs.map((j) => j.text)).toEqual([text(3)]);
    answer();
    await Promise.all(writes);
    expect(store.mock.calls).toEqual([[3, compressToUTF16(text(3))]]);
  });

  test('a failed store rejects the waiting writes and settled(); a later write may succeed', async () => {
    const { channel, answer } = manualChannel();
    const writer = new SessionMapWriter(channel);
    const failure = new DOMException('full', 'QuotaExceededError');
    const written = writer.write('k', text(1), () => {
      throw failure;
    });
    const settled = writer.settled('k');
    answer();
    await expect(written).rejects.toBe(failure);
    await expect(settled).rejects.toBe(failure);
    const store = vi.fn();
    const again = writer.write('k', text(2), store);
    answer();
    await again;
    expect(store).toHaveBeenCalledTimes(1);
    await expect(writer.settled('k')).resolves.toBeUndefined();
  });

  test('flush stores what waits at once, and the late answer of the worker is dropped', async () => {
    const { channel, answer } = manualChannel();
    const writer = new SessionMapWriter(channel);
    const store = vi.fn();
    const written = writer.write('k', text(1), store);
    writer.flush();
    expect(store.mock.calls).toEqual([[compressToUTF16(text(1))]]);
    await written;
    answer();
    expect(store).toHaveBeenCalledTimes(1);
  });

  test('the page being hidden stores what waits', () => {
    const { channel } = manualChannel();
    const writer = new SessionMapWriter(channel);
    const store = vi.fn();
    void writer.write('k', text(1), store);
    window.dispatchEvent(new Event('pagehide'));
    expect(store).toHaveBeenCalledWith(compressToUTF16(text(1)));
  });

  test('a direct write cancels what waits: the late answer stores nothing', async () => {
    const { channel, answer } = manualChannel();
    const writer = new SessionMapWriter(channel);
    const store = vi.fn();
    const written = writer.write('k', text(1), store);
    writer.cancel('k');
    await written;
    expect(writer.pendingText('k')).toBeNull();
    answer();
    expect(store).not.toHaveBeenCalled();
  });

  test('when the worker breaks, what waits and every later write are done on the page thread', () => {
    const { channel } = manualChannel();
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const writer = new SessionMapWriter(channel);
    const store = vi.fn();
    void writer.write('k', text(1), store);
    channel.onFailure!(new Error('worker script failed to load'));
    expect(store).toHaveBeenCalledWith(compressToUTF16(text(1)));
    expect(writer.write('k', text(2), store)).toBeUndefined();
    expect(store).toHaveBeenLastCalledWith(compressToUTF16(text(2)));
  });
});
