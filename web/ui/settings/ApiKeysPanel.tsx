// The "api-keys" tab: one key per remote provider, key tests, model sync and service status.
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { AlertCircle, Eraser, ExternalLink, Eye, EyeOff, Loader2 } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { Badge, Button, Icon, Input, Tooltip, mergeClassNames } from '@ui/kit';
import { getBackendLogPaths, isDesktopShell, openExternalUrl, type BackendLogPaths } from '@core/native';
import { retryService } from '@state/frame/healthPolling';
import { useUiStore } from '@state/frame/useUiStore';
import { isLocalBackendUnreachableError } from '@core/service/address';
import { keyedProviderIds, type KeyedProviderId } from '@core/models/catalogue';
import { compareProviderLabels, getProviderLabel } from '@core/models/pricing';
import { keyLacksExpectedPrefix, providerKeyHints } from '@core/models/providerKeyHints';
import {
  isKeyValidationUnavailableError,
  useSettingsStore,
  type KeyValidationFailure,
} from '@state/settings/settingsStore';

export const AUTO_SYNC_DELAY_MS = 300_000;
export const PERIODIC_SYNC_INTERVAL_MS = 1_800_000;

type KeyStatus = 'valid' | 'invalid' | 'untested';

interface RowState {
  visible: boolean;
  testing: boolean;
  status: KeyStatus;
  error: string;
  /** The last test found the local server unreachable: the row points to its log folder. */
  blocked: boolean;
}

const failureTextKeys: Record<KeyValidationFailure, string> = {
  timeout: 'settings:apiKeysSection.validationTimeout',
  service: 'settings:apiKeysSection.validationServiceUnreachable',
  provider: 'settings:apiKeysSection.validationProviderUnreachable',
};

const orderedProviders: KeyedProviderId[] = [...keyedProviderIds].sort(compareProviderLabels);

function errorText(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (error && typeof error === 'object' && typeof (error as { rawMessage?: unknown }).rawMessage === 'string') {
    return (error as { rawMessage: string }).rawMessage;
  }
  return String(error);
}

function hasCachedValidKey(): boolean {
  const { apiKeysValidation } = useSettingsStore.getState();
  return Object.keys(providerKeyHints).some((p) => apiKeysValidation[p]?.isValid === true);
}

function useTimedSync() {
  useEffect(() => {
    const run = (first: boolean) => {
      const { isSyncingModels, syncAvailableModels } = useSettingsStore.getState();
      if (isSyncingModels || !hasCachedValidKey()) return;
      console.log(first ? '[ApiKeysSection] Automatic model sync...' : '[ApiKeysSection] Periodic model sync...');
      syncAvailableModels().catch((error: unknown) =>
        console.warn(
          first ? '[ApiKeysSection] Error during automatic sync:' : '[ApiKeysSection] Error during periodic sync:',
          error,
        ),
      );
    };
    const once = setTimeout(() => run(true), AUTO_SYNC_DELAY_MS);
    const every = setInterval(() => run(false), PERIODIC_SYNC_INTERVAL_MS);
    return () => {
      clearTimeout(once);
      clearInterval(every);
    };
  }, []);
}

function CopyPathButton({ path }: { path: string }) {
  const { t } = useTranslation('settings');
  return (
    <Button
      variant="outline"
      size="sm"
      className="h-6 px-2 text-[10px]"
      onClick={async () => {
        try {
          await navigator.clipboard.writeText(path);
          window.alert(t('settings:apiKeysSection.localBackendCopied'));
        } catch (error) {
          console.warn('[ApiKeysSection] Copy failed:', error);
        }
      }}
    >
      {t('settings:apiKeysSection.localBackendDiagCopy')}
    </Button>
  );
}

/** Where the local server's logs are, for a key test that could not reach it (desktop shell only). */
function LogFolderHint() {
  const { t } = useTranslation('settings');
  const [folder, setFolder] = useState<string | null>(null);
  useEffect(() => {
    let current = true;
    void getBackendLogPaths().then((paths) => {
      if (current) setFolder(paths?.logDir ?? null);
    });
    return () => {
      current = false;
    };
  }, []);
  if (!folder) return null;
  return (
    <div className="space-y-0.5 text-[10px]" data-testid="log-folder">
      <div>{t('settings:apiKeysSection.localBackendLogFolder')}</div>
      <code className="block font-mono break-all">{folder}</code>
      <CopyPathButton path={folder} />
    </div>
  );
}

function WarningLine({ testId, alert, children }: { testId: string; alert?: boolean; children: ReactNode }) {
  return (
    <p
      role={alert ? 'alert' : undefined}
      className="flex items-start gap-1 text-[10px] text-amber-700"
      data-testid={testId}
    >
      <Icon role="warningTriangle" className="mt-px h-3 w-3 shrink-0" />
      <span>{children}</span>
    </p>
  );
}

function Diagnostics({ paths }: { paths: BackendLogPaths }) {
  const { t } = useTranslation('settings');
  const [open, setOpen] = useState(false);
  const entry = (labelKey: string, path: string | null) =>
    path ? (
      <div key={labelKey} className="space-y-0.5">
        <div className="font-medium">{t(labelKey)}</div>
        <code className="block font-mono text-[10px] break-all">{path}</code>
        <CopyPathButton path={path} />
      </div>
    ) : null;
  return (
    <div className="mt-2">
      <button
        type="button"
        aria-expanded={open}
        onClick={() => setOpen((o) => !o)}
        className="flex cursor-pointer items-center gap-1 text-[10px]"
      >
        <Icon role="chevronRight" className={mergeClassNames('h-3 w-3 transition-transform', open && 'rotate-90')} />
        {t('settings:apiKeysSection.localBackendShowDiagnostics')}
      </button>
      {open && (
        <div className="mt-1 space-y-2 rounded border border-amber-200 bg-white/60 p-2 text-[11px]">
          <div className="font-semibold">{t('settings:apiKeysSection.localBackendDiagTitle')}</div>
          {paths.error ? (
            <>
              <div>{t('settings:apiKeysSection.localBackendDiagFolderError', { error: paths.error })}</div>
              {entry('settings:apiKeysSection.localBackendDiagStartup', paths.startupLog)}
            </>
          ) : (
            <>
              {entry('settings:apiKeysSection.localBackendDiagStartup', paths.startupLog)}
              {entry('settings:apiKeysSection.localBackendDiagPython', paths.backendPythonLog)}
              {entry('settings:apiKeysSection.localBackendDiagStatus', paths.stderrStatusLog)}
            </>
          )}
        </div>
      )}
    </div>
  );
}

function ServiceStatus() {
  const { t } = useTranslation('settings');
  const backendAvailable = useUiStore((s) => s.backendAvailable);
  const [retrying, setRetrying] = useState(false);
  const [paths, setPaths] = useState<BackendLogPaths | null>(null);
  const inShell = isDesktopShell();
  const down = backendAvailable === false;

  useEffect(() => {
    if (!down || !inShell) return;
    let current = true;
    void getBackendLogPaths().then((answer) => {
      if (current) setPaths(answer);
    });
    // Leaving "down" forgets the paths, and an answer that comes after is dropped.
    return () => {
      current = false;
      setPaths(null);
    };
  }, [down, inShell]);

  const retry = async () => {
    setRetrying(true);
    try {
      const wasDown = useUiStore.getState().backendAvailable === false;
      const answered = await retryService();
      if (answered && wasDown) {
        // The store logs a failed sync.
        useSettingsStore
          .getState()
          .syncAvailableModels()
          .catch(() => undefined);
      }
    } finally {
      setRetrying(false);
    }
  };

  if (backendAvailable === null && inShell) {
    return (
      <div
        role="status"
        aria-live="polite"
        className="flex items-start gap-2 rounded-md border border-border p-3 text-xs"
      >
        <Loader2 aria-hidden className="mt-0.5 h-4 w-4 shrink-0 animate-spin" />
        <div>
          <div className="font-semibold text-[#291934]">{t('settings:apiKeysSection.localBackendStartingTitle')}</div>
          <div>{t('settings:apiKeysSection.localBackendStartingBody')}</div>
        </div>
      </div>
    );
  }
  if (!down) return null;
  return (
    <div
      role="alert"
      data-testid="backend-down"
      className="rounded-md border border-amber-300 bg-amber-50 p-3 text-xs text-amber-900"
    >
      <div className="flex items-start gap-2">
        <Icon role="serverOff" className="mt-0.5 h-4 w-4 shrink-0" />
        <div>
          <div className="font-semibold">{t('settings:apiKeysSection.localBackendBannerTitle')}</div>
          <div>{t('settings:apiKeysSection.localBackendBannerBody')}</div>
        </div>
      </div>
      {inShell && paths && <Diagnostics paths={paths} />}
      <Button variant="outline" size="sm" className="mt-2" disabled={retrying} onClick={() => void retry()}>
        <Icon role="refresh" className={mergeClassNames('h-3 w-3', retrying && 'animate-spin')} />
        {t('settings:apiKeysSection.localBackendRetry')}
      </Button>
    </div>
  );
}

function ProviderRow({
  provider,
  row,
  update,
  onTest,
}: {
  provider: KeyedProviderId;
  row: RowState;
  update: (patch: Partial<RowState>) => void;
  onTest: () => void;
}) {
  const { t } = useTranslation(['settings', 'common']);
  const key = useSettingsStore((s) => s.apiKeys[provider]) ?? '';
  const storageFailed = useSettingsStore((s) => s.apiKeyStorageFailed[provider] === true);
  const hint = providerKeyHints[provider];
  const label = getProviderLabel(provider);
  const hasKey = key !== '';
  const inputId = `api-key-${provider}`;

  return (
    <div className="space-y-1.5 py-3" data-provider={provider}>
      <div className="flex items-center justify-between gap-2">
        <label htmlFor={inputId} className="text-[0.8125rem] font-medium text-[#291934]">
          {label}
        </label>
        {hasKey && row.status === 'valid' && (
          <Badge variant="default" className="gap-1" data-status="valid">
            <Icon role="check" className="h-3 w-3" />
            {t('settings:apiKeysSection.valid')}
          </Badge>
        )}
        {hasKey && row.status === 'invalid' && (
          <Badge variant="outline" className="gap-1 border-red-600 text-red-600" data-status="invalid">
            <Icon role="close" className="h-3 w-3" />
            {t('settings:apiKeysSection.invalid')}
          </Badge>
        )}
        {!hasKey && (
          <Badge
            variant="outline"
            className="border-[#291934] bg-[#e0dee1] text-[#291934]"
            data-status="not-configured"
          >
            {t('settings:apiKeysSection.notConfigured')}
          </Badge>
        )}
      </div>
      <div className="relative">
        <Input
          id={inputId}
          type={row.visible ? 'text' : 'password'}
          autoComplete="off"
          spellCheck={false}
          value={key}
          placeholder={hint.placeholder}
          onChange={(event) => {
            useSettingsStore.getState().setApiKey(provider, event.target.value);
            update({ status: 'untested', error: '', blocked: false });
          }}
          className={mergeClassNames('h-8 pr-8 text-xs', row.status === 'invalid' && 'border-red-600')}
        />
        {hasKey && (
          <button
            type="button"
            aria-label={t(row.visible ? 'common:actions.hide' : 'common:actions.show')}
            onClick={() => update({ visible: !row.visible })}
            className="absolute top-1 right-1 flex h-6 w-6 cursor-pointer items-center justify-center rounded text-[#615d68] hover:bg-muted"
          >
            {row.visible ? <EyeOff aria-hidden className="h-3.5 w-3.5" /> : <Eye aria-hidden className="h-3.5 w-3.5" />}
          </button>
        )}
      </div>
      <div className="flex items-center justify-between gap-2">
        <a
          href={hint.docsUrl}
          onClick={(event) => {
            event.preventDefault();
            void openExternalUrl(hint.docsUrl);
          }}
          className="inline-flex items-center gap-1 text-[0.75rem] text-[#291934] hover:underline"
        >
          {t('settings:apiKeysSection.getApiKey')}
          <ExternalLink aria-hidden className="h-3 w-3" />
        </a>
        {hasKey && (
          <Button variant="outline" size="sm" className="h-7" disabled={row.testing} onClick={onTest}>
            {t(row.testing ? 'common:actions.validating' : 'common:actions.validate')}
          </Button>
        )}
      </div>
      {row.error && (row.status === 'invalid' || row.status === 'untested') && (
        <p role="alert" className="text-[10px] text-red-600">
          {row.error}
        </p>
      )}
      {row.blocked && isDesktopShell() && <LogFolderHint />}
      {hasKey && keyLacksExpectedPrefix(provider, key) && (
        <WarningLine testId="prefix-warning">
          {t('settings:apiKeysSection.keyShouldStartWith', { prefix: hint.keyPrefix })}
        </WarningLine>
      )}
      {hasKey && storageFailed && (
        <WarningLine testId="key-not-stored" alert>
          {t('settings:apiKeysSection.keyNotStored')}
        </WarningLine>
      )}
    </div>
  );
}

function IconAction({
  label,
  disabled,
  onClick,
  children,
}: {
  label: string;
  disabled: boolean;
  onClick: () => void;
  children: ReactNode;
}) {
  return (
    <Tooltip content={label} variant="header" side="bottom">
      <Button
        variant="outline"
        size="icon"
        className="h-8 w-8"
        aria-label={label}
        disabled={disabled}
        onClick={onClick}
      >
        {children}
      </Button>
    </Tooltip>
  );
}

function initialRows(): Record<KeyedProviderId, RowState> {
  const { apiKeysValidation } = useSettingsStore.getState();
  const rows = {} as Record<KeyedProviderId, RowState>;
  for (const p of keyedProviderIds) {
    rows[p] = {
      visible: false,
      testing: false,
      status: apiKeysValidation[p]?.isValid ? 'valid' : 'untested',
      error: '',
      blocked: false,
    };
  }
  return rows;
}

export function ApiKeysSection() {
  const { t } = useTranslation(['settings', 'common']);
  const [rows, setRows] = useState(initialRows);
  const [resetting, setResetting] = useState(false);
  const isSyncing = useSettingsStore((s) => s.isSyncingModels);
  const apiKeys = useSettingsStore((s) => s.apiKeys);
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);
  useTimedSync();

  const update = (provider: KeyedProviderId, patch: Partial<RowState>) => {
    if (!mounted.current) return;
    setRows((r) => ({ ...r, [provider]: { ...r[provider], ...patch } }));
  };

  const test = async (provider: KeyedProviderId) => {
    update(provider, { testing: true, error: '', blocked: false });
    const tested = useSettingsStore.getState().apiKeys[provider];
    // A key edited during the test is not the one the answer is about.
    const keyUnchanged = () => useSettingsStore.getState().apiKeys[provider] === tested;
    try {
      // The user asked for a test: a cached "valid" would say nothing about the key or the service now.
      const valid = await useSettingsStore.getState().validateApiKey(provider, { fresh: true });
      if (!keyUnchanged()) return;
      update(provider, {
        status: valid ? 'valid' : 'invalid',
        error: valid ? '' : t('settings:apiKeysSection.invalidKeyOrNoModels'),
      });
      if (valid) {
        useUiStore.getState().setBackendAvailable(true);
        useSettingsStore
          .getState()
          .syncAvailableModels()
          .catch((error: unknown) =>
            console.warn(`[ApiKeysSection] Error during model synchronization for ${provider}:`, error),
          );
      }
    } catch (error) {
      if (!keyUnchanged()) return;
      if (isLocalBackendUnreachableError(error)) {
        update(provider, {
          status: 'invalid',
          error: t('settings:apiKeysSection.localBackendValidationBlocked'),
          blocked: true,
        });
      } else if (isKeyValidationUnavailableError(error)) {
        console.warn(`[ApiKeysSection] Key test for ${provider} could not be carried out:`, error.message);
        update(provider, { status: 'untested', error: t(failureTextKeys[error.failure]) });
      } else {
        console.warn(`[ApiKeysSection] Unexpected validation error for ${provider}:`, error);
        update(provider, { status: 'untested' });
      }
    } finally {
      update(provider, { testing: false });
    }
  };

  const sync = async () => {
    try {
      await useSettingsStore.getState().syncAvailableModels();
      window.alert(t('settings:apiKeysSection.syncSuccess'));
    } catch (error) {
      console.error('[ApiKeysSection] Model sync failed:', error);
      window.alert(t('settings:apiKeysSection.syncError', { error: errorText(error) }));
    }
  };

  const resetCache = async () => {
    setResetting(true);
    try {
      useSettingsStore.setState((s) => ({
        apiKeysValidation: {},
        models: s.models.map((m) => ({ ...m, enabled: m.provider === 'ollama' })),
        apiKeys: s.apiKeys,
      }));
      await useSettingsStore.getState().syncAvailableModels();
      window.alert(t('common:alerts.cacheResetSuccess'));
    } catch (error) {
      console.error('[ApiKeysSection] Cache reset failed:', error);
      window.alert(t('common:alerts.error', { message: errorText(error) }));
    } finally {
      if (mounted.current) setResetting(false);
    }
  };

  return (
    <div className="space-y-4">
      <div className="flex items-start gap-2 rounded-md border border-border p-3 text-xs">
        <AlertCircle aria-hidden className="mt-0.5 h-4 w-4 shrink-0 text-[#615d68]" />
        <p>
          <strong className="text-[#291934]">{t('settings:apiKeysSection.securityNoteTitle')}</strong>{' '}
          {t('settings:apiKeysSection.securityNote')}
        </p>
      </div>
      <ServiceStatus />
      <div className="flex gap-2">
        <IconAction
          label={t('settings:resetCacheTooltip')}
          disabled={resetting || isSyncing}
          onClick={() => void resetCache()}
        >
          {resetting ? (
            <Icon role="refresh" className="h-4 w-4 animate-spin" />
          ) : (
            <Eraser aria-hidden className="h-4 w-4" />
          )}
        </IconAction>
        <IconAction
          label={t('settings:syncModelsTooltip')}
          disabled={isSyncing || resetting}
          onClick={() => void sync()}
        >
          <Icon role="refresh" className={mergeClassNames('h-4 w-4', isSyncing && 'animate-spin')} />
        </IconAction>
      </div>
      <div className="divide-y divide-border">
        {orderedProviders.map((p) => (
          <ProviderRow
            key={p}
            provider={p}
            row={rows[p]}
            update={(patch) => update(p, patch)}
            onTest={() => void test(p)}
          />
        ))}
      </div>
      <div className="rounded-md border border-border p-3 text-xs" data-testid="keys-status">
        <div className="mb-2 font-semibold text-[#291934]">{t('settings:apiKeysSection.keysStatusTitle')}</div>
        <ul className="space-y-1">
          {orderedProviders.map((p) => {
            const hasKey = Boolean(apiKeys[p]);
            const status = rows[p].status;
            return (
              <li key={p} className="flex justify-between gap-2">
                <span>{getProviderLabel(p)}</span>
                {!hasKey ? (
                  <span className="text-muted-foreground">{t('settings:apiKeysSection.notConfigured')}</span>
                ) : status === 'valid' ? (
                  <span className="text-green-700">✓ {t('settings:apiKeysSection.valid')}</span>
                ) : status === 'invalid' ? (
                  <span className="text-red-600">✗ {t('settings:apiKeysSection.invalid')}</span>
                ) : (
                  <span className="text-muted-foreground">{t('settings:apiKeysSection.notValidated')}</span>
                )}
              </li>
            );
          })}
        </ul>
      </div>
    </div>
  );
}
