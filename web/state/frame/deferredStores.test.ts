import { deferredModule } from './deferredStores';

test('a deferred module is fetched once, read synchronously once in, and fetched again after a failure', async () => {
  const importModule = vi
    .fn<() => Promise<{ value: number }>>()
    .mockRejectedValueOnce(new Error('chunk missing'))
    .mockResolvedValue({ value: 1 });
  const deferred = deferredModule(importModule);
  expect(deferred.loaded()).toBeNull();
  await expect(deferred.load()).rejects.toThrow('chunk missing');
  expect(deferred.loaded()).toBeNull();
  const [first, second] = await Promise.all([deferred.load(), deferred.load()]);
  expect(first).toBe(second);
  expect(deferred.loaded()).toBe(first);
  expect(importModule).toHaveBeenCalledTimes(2);
});
