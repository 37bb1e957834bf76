import { useCallback, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';

// The checks and the storing of an imported file load with the first import, not with the page.
const loadImport = () => Promise.all([import('@core/history/importSnapshot'), import('@state/history/sessionActions')]);

export interface SnapshotImportCallbacks {
  onLoadSession: (sessionId: string) => void;
  onSelectSession: (sessionId: string | null) => void;
}

/** The hidden file input that both sidebar states use, and the import of the file chosen with it. */
export function useSnapshotImport({ onLoadSession, onSelectSession }: SnapshotImportCallbacks) {
  const { t } = useTranslation('common');
  const inputRef = useRef<HTMLInputElement>(null);
  const [importing, setImporting] = useState(false);
  const beforeImport = useRef<(() => Promise<void>) | null>(null);

  const importFile = useCallback(
    async (file: File) => {
      setImporting(true);
      try {
        const [{ IMPORT_LIMITS, ImportRefusal, READ_ONLY_IMPORT_NOTICE }, { importSessionFile }] = await loadImport();
        await beforeImport.current?.();
        if (file.size > IMPORT_LIMITS.maxBytes) {
          throw new ImportRefusal(
            `Fichier refusé: trop volumineux (plus de ${Math.round(IMPORT_LIMITS.maxBytes / 1024 / 1024)} Mo).`,
          );
        }
        const result = await importSessionFile(await file.arrayBuffer()).catch((error: unknown) => {
          // The engine's own parse message is English and technical.
          if (error instanceof SyntaxError) throw new Error(t('common:alerts.notJsonFile'), { cause: error });
          throw error;
        });
        if (result.mode === 'read_only') window.alert(READ_ONLY_IMPORT_NOTICE);
        onLoadSession(result.sessionId);
        onSelectSession(result.sessionId);
      } catch (error) {
        console.error('[SessionImport] Import failed:', error);
        window.alert(
          t('common:alerts.importError', { message: error instanceof Error ? error.message : String(error) }),
        );
      } finally {
        setImporting(false);
        if (inputRef.current) inputRef.current.value = '';
      }
    },
    [onLoadSession, onSelectSession, t],
  );

  /** Opens the file picker; `prepare` runs once a file is chosen, before it is read. */
  const pick = useCallback((prepare?: () => Promise<void>) => {
    beforeImport.current = prepare ?? null;
    inputRef.current?.click();
  }, []);

  const fileInput = (
    <input
      ref={inputRef}
      type="file"
      accept="application/json"
      className="hidden"
      data-testid="history-import-input"
      onChange={(event) => {
        const file = event.target.files?.[0];
        if (file) void importFile(file);
      }}
    />
  );

  return { importing, pick, fileInput };
}
