// Texts of the debate sessions' lifecycle: the entry a cancel removes, why a
// session is not saved, and the buttons of the program's own questions.

type Texts = {
  confirmCancel: string;
  analysis: string;
  notSavedQuota: string;
  notSaved: string;
  /** the buttons of a question: take the entry out, delete the session, leave things as they are */
  remove: string;
  deleteSession: string;
  keep: string;
};

const bundle = (t: Texts) => ({
  errors: {
    sessionEntries: { confirmCancel: t.confirmCancel, analysis: t.analysis },
    sessionSaving: { notSavedQuota: t.notSavedQuota, notSaved: t.notSaved },
  },
  common: { questions: { remove: t.remove, delete: t.deleteSession, keep: t.keep } },
});

export default {
  'fr-FR': bundle({
    remove: 'Retirer',
    deleteSession: 'Supprimer',
    keep: 'Garder',
    confirmCancel: 'Annuler « {{entry}} » ? Il est retiré de la session.',
    analysis: 'Analyse {{number}}',
    notSavedQuota:
      "Cette session n'est pas enregistrée : le stockage du programme est plein. Ses tours restent affichés ; libérez de la place (supprimez des sessions dans l'historique), puis enregistrez.",
    notSaved:
      "Cette session n'est pas enregistrée : le stockage a refusé l'écriture ({{message}}) ; le disque est peut-être plein. Ses tours restent affichés jusqu'à ce qu'un enregistrement réussisse.",
  }),
  'en-US': bundle({
    remove: 'Remove',
    deleteSession: 'Delete',
    keep: 'Keep',
    confirmCancel: 'Cancel “{{entry}}”? It is removed from the session.',
    analysis: 'Analysis {{number}}',
    notSavedQuota:
      "This session is not saved: the program's storage is full. Its turns stay on screen; free some space (delete sessions in the history), then save.",
    notSaved:
      'This session is not saved: storage refused the write ({{message}}); the disk may be full. Its turns stay on screen until a save succeeds.',
  }),
  es: bundle({
    remove: 'Quitar',
    deleteSession: 'Eliminar',
    keep: 'Conservar',
    confirmCancel: '¿Anular «{{entry}}»? Se eliminará de la sesión.',
    analysis: 'Análisis {{number}}',
    notSavedQuota:
      'Esta sesión no está guardada: el almacenamiento del programa está lleno. Sus turnos siguen en pantalla; libere espacio (elimine sesiones del historial) y guarde.',
    notSaved:
      'Esta sesión no está guardada: el almacenamiento rechazó la escritura ({{message}}); quizá el disco esté lleno. Sus turnos siguen en pantalla hasta que se guarde.',
  }),
  it: bundle({
    remove: 'Rimuovi',
    deleteSession: 'Elimina',
    keep: 'Mantieni',
    confirmCancel: 'Annullare «{{entry}}»? Verrà rimosso dalla sessione.',
    analysis: 'Analisi {{number}}',
    notSavedQuota:
      'Questa sessione non è salvata: lo spazio del programma è esaurito. I suoi turni restano sullo schermo; liberate spazio (eliminate sessioni dalla cronologia), poi salvate.',
    notSaved:
      'Questa sessione non è salvata: la memoria ha rifiutato la scrittura ({{message}}); forse il disco è pieno. I suoi turni restano sullo schermo finché un salvataggio non riesce.',
  }),
  de: bundle({
    remove: 'Entfernen',
    deleteSession: 'Löschen',
    keep: 'Behalten',
    confirmCancel: '„{{entry}}“ zurücknehmen? Es wird aus der Sitzung entfernt.',
    analysis: 'Analyse {{number}}',
    notSavedQuota:
      'Diese Sitzung ist nicht gespeichert: Der Speicher des Programms ist voll. Ihre Züge bleiben angezeigt; schaffen Sie Platz (löschen Sie Sitzungen im Verlauf) und speichern Sie dann.',
    notSaved:
      'Diese Sitzung ist nicht gespeichert: Der Speicher hat das Schreiben abgelehnt ({{message}}); vielleicht ist die Festplatte voll. Ihre Züge bleiben angezeigt, bis das Speichern gelingt.',
  }),
  nl: bundle({
    remove: 'Weghalen',
    deleteSession: 'Verwijderen',
    keep: 'Behouden',
    confirmCancel: '“{{entry}}” annuleren? Het wordt uit de sessie verwijderd.',
    analysis: 'Analyse {{number}}',
    notSavedQuota:
      'Deze sessie is niet opgeslagen: de opslag van het programma is vol. De beurten blijven zichtbaar; maak ruimte vrij (verwijder sessies uit de geschiedenis) en sla dan op.',
    notSaved:
      'Deze sessie is niet opgeslagen: de opslag weigerde het schrijven ({{message}}); misschien is de schijf vol. De beurten blijven zichtbaar tot opslaan lukt.',
  }),
  pt: bundle({
    remove: 'Remover',
    deleteSession: 'Eliminar',
    keep: 'Manter',
    confirmCancel: 'Anular «{{entry}}»? Será removido da sessão.',
    analysis: 'Análise {{number}}',
    notSavedQuota:
      'Esta sessão não está guardada: o armazenamento do programa está cheio. Os turnos continuam no ecrã; liberte espaço (elimine sessões do histórico) e guarde.',
    notSaved:
      'Esta sessão não está guardada: o armazenamento recusou a escrita ({{message}}); talvez o disco esteja cheio. Os turnos continuam no ecrã até que a gravação tenha êxito.',
  }),
  pl: bundle({
    remove: 'Usuń',
    deleteSession: 'Usuń sesję',
    keep: 'Zachowaj',
    confirmCancel: 'Cofnąć „{{entry}}”? Zostanie usunięte z sesji.',
    analysis: 'Analiza {{number}}',
    notSavedQuota:
      'Ta sesja nie jest zapisana: pamięć programu jest pełna. Tury pozostają na ekranie; zwolnij miejsce (usuń sesje z historii), a następnie zapisz.',
    notSaved:
      'Ta sesja nie jest zapisana: pamięć odrzuciła zapis ({{message}}); być może dysk jest pełny. Tury pozostają na ekranie, dopóki zapis się nie powiedzie.',
  }),
  sv: bundle({
    remove: 'Ta bort',
    deleteSession: 'Radera',
    keep: 'Behåll',
    confirmCancel: 'Ångra ”{{entry}}”? Den tas bort från sessionen.',
    analysis: 'Analys {{number}}',
    notSavedQuota:
      'Den här sessionen är inte sparad: programmets lagring är full. Omgångarna finns kvar på skärmen; frigör utrymme (ta bort sessioner i historiken) och spara sedan.',
    notSaved:
      'Den här sessionen är inte sparad: lagringen vägrade skrivningen ({{message}}); disken kan vara full. Omgångarna finns kvar på skärmen tills en sparning lyckas.',
  }),
  da: bundle({
    remove: 'Fjern',
    deleteSession: 'Slet',
    keep: 'Behold',
    confirmCancel: 'Fortryd “{{entry}}”? Den fjernes fra sessionen.',
    analysis: 'Analyse {{number}}',
    notSavedQuota:
      'Denne session er ikke gemt: programmets lager er fuldt. Runderne bliver på skærmen; frigør plads (slet sessioner i historikken), og gem så.',
    notSaved:
      'Denne session er ikke gemt: lageret afviste skrivningen ({{message}}); disken er måske fuld. Runderne bliver på skærmen, indtil en gemning lykkes.',
  }),
  no: bundle({
    remove: 'Fjern',
    deleteSession: 'Slett',
    keep: 'Behold',
    confirmCancel: 'Angre «{{entry}}»? Den fjernes fra økten.',
    analysis: 'Analyse {{number}}',
    notSavedQuota:
      'Denne økten er ikke lagret: programmets lagring er full. Rundene blir stående på skjermen; frigjør plass (slett økter i historikken), og lagre deretter.',
    notSaved:
      'Denne økten er ikke lagret: lagringen avviste skrivingen ({{message}}); disken kan være full. Rundene blir stående på skjermen til en lagring lykkes.',
  }),
};
