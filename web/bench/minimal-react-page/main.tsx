// The floor of the interface benchmark's script figure: React 19 rendering one
// line, built by the same bundler.
import { createRoot } from 'react-dom/client';

createRoot(document.getElementById('root')!).render(<p>Quillastro</p>);
