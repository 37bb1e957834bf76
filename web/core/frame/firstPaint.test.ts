const fresh = async () => {
  vi.resetModules();
  return import('./firstPaint');
};

it('without a holder, a load starts at once', async () => {
  const { loadAfterFirstPaint } = await fresh();
  const load = vi.fn(async () => 'module');
  await expect(loadAfterFirstPaint(load)()).resolves.toBe('module');
});

it('held, a load starts only once the frame that paints the first render is on screen', async () => {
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
  // The frame that paints the render: not yet on screen while its callbacks run.
  frames.splice(0).forEach((frame) => frame(0));
  await new Promise((r) => setTimeout(r, 10));
  expect(load).not.toHaveBeenCalled();
  // The next frame begins: the paint is on screen.
  frames.splice(0).forEach((frame) => frame(16));
  await expect(loaded).resolves.toBe('module');
  vi.restoreAllMocks();
});

it('held with work of its own, a load waits for that work as well as the paint', async () => {
  vi.spyOn(window, 'requestAnimationFrame').mockImplementation((callback) => {
    callback(0);
    return 0;
  });
  const { holdUntilFirstPaint, firstRenderDone, loadAfterFirstPaint } = await fresh();
  let finish: () => void = () => {};
  holdUntilFirstPaint(new Promise<void>((resolve) => (finish = resolve)));
  const load = vi.fn(async () => 'module');
  const loaded = loadAfterFirstPaint(load)();
  firstRenderDone();
  await new Promise((r) => setTimeout(r, 10));
  expect(load).not.toHaveBeenCalled();
  finish();
  await expect(loaded).resolves.toBe('module');
  vi.restoreAllMocks();
});

it('a wait asked for before the hold, in the same script, waits for the paint too', async () => {
  vi.spyOn(window, 'requestAnimationFrame').mockImplementation((callback) => {
    callback(0);
    return 0;
  });
  const { afterFirstPaint, holdUntilFirstPaint, firstRenderDone } = await fresh();
  let painted = false;
  const waiting = afterFirstPaint().then(() => (painted = true));
  holdUntilFirstPaint();
  await new Promise((r) => setTimeout(r, 10));
  expect(painted).toBe(false);
  firstRenderDone();
  await waiting;
  vi.restoreAllMocks();
});
