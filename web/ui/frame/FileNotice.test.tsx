import { act, render, screen } from '@testing-library/react';
import { i18n } from '@i18n';
import { offerDownload } from '@core/exports/download';
import { readDownloadResult } from '@core/savedFiles';
import { FileNotice } from './FileNotice';

afterEach(async () => {
  delete window.__QUILLASTRO_BRIDGE__;
  await i18n.changeLanguage('en-US');
});

test.each([
  [
    { status: 'finished', fileName: 'a.md', path: '/home/u/Downloads/a.md', folder: '/home/u/Downloads' },
    { kind: 'saved', fileName: 'a.md', path: '/home/u/Downloads/a.md', folder: '/home/u/Downloads' },
  ],
  [
    { status: 'failed', fileName: 'a.md', error: 'disk full' },
    { kind: 'failed', fileName: 'a.md', error: 'disk full' },
  ],
  // A save the user cancelled needs no word; an unreadable payload is ignored.
  [{ status: 'cancelled', fileName: 'a.md' }, null],
  [{ status: 'finished', fileName: 'a.md' }, null],
  ['finished', null],
])('the shell result %j reads as %j', (payload, notice) => {
  expect(readDownloadResult(payload)).toEqual(notice);
});

test('in the shell, the path the shell saved to is shown in the interface language', async () => {
  await i18n.changeLanguage('fr-FR');
  const handlers: Array<(message: unknown) => void> = [];
  window.__QUILLASTRO_BRIDGE__ = {
    invoke: vi.fn(async () => 1),
    transformCallback: (callback) => handlers.push(callback),
  };
  render(<FileNotice />);
  await act(async () => {});
  expect(window.__QUILLASTRO_BRIDGE__.invoke).toHaveBeenCalledWith(
    'plugin:event|listen',
    expect.objectContaining({ event: 'download://result' }),
  );
  act(() =>
    handlers[0]({
      event: 'download://result',
      payload: {
        status: 'finished',
        fileName: 'a.md',
        path: '/home/u/Téléchargements/a.md',
        folder: '/home/u/Téléchargements',
      },
    }),
  );
  const notice = screen.getByTestId('file-notice');
  expect(notice).toHaveTextContent('a.md enregistré dans /home/u/Téléchargements');
  expect(notice).toHaveAttribute('data-path', '/home/u/Téléchargements/a.md');
});

test('in a browser, an offered file is said to be with the browser', () => {
  vi.spyOn(URL, 'createObjectURL').mockReturnValue('blob:x');
  render(<FileNotice />);
  act(() => offerDownload(new Blob(['x']), 'quillastro_session_1.md'));
  expect(screen.getByTestId('file-notice')).toHaveTextContent(
    'quillastro_session_1.md was handed to your browser, which saves it in its download folder.',
  );
});
