import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { i18n } from '@i18n';
import { useSnapshotImport } from './useSnapshotImport';

function Picker({ onLoadSession }: { onLoadSession: (id: string) => void }) {
  const { fileInput } = useSnapshotImport({ onLoadSession, onSelectSession: () => {} });
  return fileInput;
}

// The import's checks load with the first import; loaded here, each case waits only for its own file.
beforeAll(async () => {
  await Promise.all([import('@core/history/importSnapshot'), import('@state/history/sessionActions')]);
});

afterEach(async () => {
  await i18n.changeLanguage('en-US');
  vi.restoreAllMocks();
});

test.each([
  ['fr-FR', "Erreur d'import : Le fichier n’est pas un JSON valide."],
  ['en-US', 'Import error: The file is not valid JSON.'],
  ['de', 'Importfehler: Die Datei ist kein gültiges JSON.'],
])('a file that is not JSON is reported in the interface language (%s)', async (language, expected) => {
  await i18n.changeLanguage(language);
  const alert = vi.spyOn(window, 'alert').mockImplementation(() => {});
  const onLoadSession = vi.fn();
  render(<Picker onLoadSession={onLoadSession} />);
  const file = new File(['{"sessionId": "s", '], 'broken.json', { type: 'application/json' });
  fireEvent.change(screen.getByTestId('history-import-input'), { target: { files: [file] } });
  await waitFor(() => expect(alert).toHaveBeenCalled());
  expect(alert.mock.calls[0][0]).toBe(expected);
  expect(onLoadSession).not.toHaveBeenCalled();
});
