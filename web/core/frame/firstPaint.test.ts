const fresh = async () => {
  vi.resetModules();
  return import('./firstPaint');
};

it('without a holder, a load starts at once', async () => {
  const { loadAfterFirstPaint } = await fresh();
  const load = vi.fn(async () => 'module');
  await expect(loadAfterFirstPaint(load)()).resolves.toBe('module');
});

it('held, a load starts only after the frame that paints the first render', async () => {
  const frames: FrameRequestCallback[] = [];
  vi.spyOn(window, 'requestAnimationFrame').mockImplementation((callback) => frames.push(callback));
  const { holdUntilFirstPaint, firstRenderDone, loadAfterFirstPaint } = await fresh();
  holdUntilFirstPaint();
  const load = vi.fn(async () => 'module');
  const loaded = loadAfterFirstPaint(load)();
  await new Promise((r) => setTimeout(r, 10));
  expect(load).not.toHaveBeenCalled();
  firstRenderDone();
  await new Promise((r) => setTimeout(r, 10));
  expect(load).not.toHaveBeenCalled();
  frames.forEach((frame) => frame(0));
  await expect(loaded).resolves.toBe('module');
  vi.restoreAllMocks();
});
