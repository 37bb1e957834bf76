import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import './styles.css';
import { i18nReady } from '@i18n';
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
void i18nReady.then(() => {
  createRoot(container).render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
});
