// Texts of the session storage: the title given to a session renamed to blanks.

export default {
  'fr-FR': { common: { export: { sessionWithoutTitle: 'Session sans titre' } } },
  'en-US': { common: { export: { sessionWithoutTitle: 'Session without title' } } },
  es: { common: { export: { sessionWithoutTitle: 'Sesión sin título' } } },
  it: { common: { export: { sessionWithoutTitle: 'Sessione senza titolo' } } },
  de: { common: { export: { sessionWithoutTitle: 'Sitzung ohne Titel' } } },
  nl: { common: { export: { sessionWithoutTitle: 'Sessie zonder titel' } } },
  pt: { common: { export: { sessionWithoutTitle: 'Sessão sem título' } } },
  pl: { common: { export: { sessionWithoutTitle: 'Sesja bez tytułu' } } },
  sv: { common: { export: { sessionWithoutTitle: 'Session utan titel' } } },
  da: { common: { export: { sessionWithoutTitle: 'Session uden titel' } } },
  no: { common: { export: { sessionWithoutTitle: 'Økt uten tittel' } } },
};
