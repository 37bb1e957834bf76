import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import './styles.css';
import '@i18n';
import { App } from '@ui/frame/App';

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
