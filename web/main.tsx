import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import './styles.css';
import { i18nReady } from '@i18n';
import { App } from '@ui/frame/App';

const container = document.getElementById('root')!;
// The page paints the window's frame from its HTML first; the benchmarks read
// when the interface itself came in.
new MutationObserver((_, observer) => {
  performance.mark('first-render');
  observer.disconnect();
}).observe(container, { childList: true });

// A language that loads on demand is in before the first render, so no other language flashes.
void i18nReady.then(() => {
  createRoot(container).render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
});
