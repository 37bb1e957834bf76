import { Component, type ErrorInfo, type ReactNode } from 'react';
import { i18n } from '@i18n';

interface State {
  failed: boolean;
}

/** Keeps a rendering fault from leaving a blank window; the user can reload. */
export class ErrorBoundary extends Component<{ children: ReactNode }, State> {
  state: State = { failed: false };

  static getDerivedStateFromError(): State {
    return { failed: true };
  }

  componentDidCatch(error: Error, info: ErrorInfo) {
    console.error('[App] Rendering error:', error, info.componentStack);
  }

  render() {
    if (!this.state.failed) return this.props.children;
    return (
      <div
        role="alert"
        className="flex h-screen flex-col items-center justify-center gap-3 bg-[#f5f6f4] p-6 text-center text-[#291934]"
      >
        <h1 className="font-strategy-title text-lg">{i18n.t('common:app.errorTitle')}</h1>
        <p className="max-w-md text-sm">{i18n.t('common:app.errorHint')}</p>
        <button
          type="button"
          className="rounded-md bg-[#291934] px-4 py-2 text-sm text-[#f8f9f4] hover:bg-[#50475e]"
          onClick={() => window.location.reload()}
        >
          {i18n.t('common:app.reload')}
        </button>
      </div>
    );
  }
}
