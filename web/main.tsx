import { StrictMode } from 'react';
import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import './styles.css';
import { whenTextsReady } from '@i18n';
import { firstRenderDone, holdUntilFirstPaint } from '@core/frame/firstPaint';
import { App } from '@ui/frame/App';

const container = document.getElementById('root')!;
// The session store, fetched after the first paint, reads every stored session: they are decoded meanwhile.
holdUntilFirstPaint(
  import('@core/sessions/entryDecoding').then(
    (m) => m.decodeSessionEntriesAhead(),
    () => undefined,
  ),
);
// The benchmarks read when the interface came in; what the first screen does
// not draw is fetched once it is painted.
new MutationObserver((_, observer) => {
  performance.mark('first-render');
  observer.disconnect();
  firstRenderDone();
}).observe(container, { childList: true });

// A language that loads on demand is in before the first render, so no other language flashes.
// The render is committed here, not in a later task of React's: WebKit starts painting once
// the page has loaded, and a frame of the empty page painted before the render held the
// first one with content until the engine had shown it.
whenTextsReady(() => {
  const root = createRoot(container);
  flushSync(() =>
    root.render(
      <StrictMode>
        <App />
      </StrictMode>,
    ),
  );
});
