// Texts of the local service client: the orchestration error codes and the
// templates that turn a normalised error into a readable message.
// The fr-FR texts of the six orchestration codes are also what earlier
// versions stored in sessions, so they are matched back to their codes.

export default {
  'fr-FR': {
    errors: {
      orchestratorNoResult: "L'orchestrateur n'a renvoyé aucun résultat.",
      unknownOrchestration: "Erreur d'orchestration inconnue.",
      noStrategySelected: 'Aucune stratégie sélectionnée.',
      emptyPromptForStrategy: 'Veuillez saisir un prompt pour cette stratégie.',
      sessionRestoreFailed:
        "Échec de la restauration de la session : snapshot incomplet (aucun tour). Rechargez la session depuis l'historique.",
      localStorageQuotaExceeded:
        'Le stockage local est plein. Les anciennes sessions ont été nettoyées automatiquement. Veuillez relancer la suite du dialogue.',
      streamEndedWithoutResult: 'Le flux de réponse s’est terminé sans résultat.',
      http: 'Le service local a refusé la requête (HTTP {{status}}) : {{message}}',
      network:
        'Impossible de joindre le service local. Réessayez dans un instant ; si le problème persiste, redémarrez Quillastro.',
      generic: 'Une erreur est survenue ({{context}}) : {{message}}',
      unknown: 'Une erreur inconnue est survenue ({{context}}).',
      emptyResponse: 'Le service a renvoyé une réponse vide.',
      spendCapReached: 'Le plafond de dépenses de {{provider}} est atteint pour {{model}}.',
      spendCapReachedWithDate:
        'Le plafond de dépenses de {{provider}} est atteint pour {{model}}. Disponible à nouveau le {{regainDate}}.',
    },
  },
  'en-US': {
    errors: {
      orchestratorNoResult: 'The orchestrator returned no result.',
      unknownOrchestration: 'Unknown orchestration error.',
      noStrategySelected: 'No strategy selected.',
      emptyPromptForStrategy: 'Please enter a prompt for this strategy.',
      sessionRestoreFailed:
        'Failed to restore session: incomplete snapshot (no turns). Reload the session from history.',
      localStorageQuotaExceeded:
        'Local storage is full. Old sessions have been automatically cleaned. Please try continuing the dialogue again.',
      streamEndedWithoutResult: 'The response stream ended without a result.',
      http: 'The local service refused the request (HTTP {{status}}): {{message}}',
      network: 'Cannot reach the local service. Try again in a moment; if it keeps failing, restart Quillastro.',
      generic: 'An error occurred ({{context}}): {{message}}',
      unknown: 'An unknown error occurred ({{context}}).',
      emptyResponse: 'The service returned an empty response.',
      spendCapReached: 'The {{provider}} spending limit has been reached for {{model}}.',
      spendCapReachedWithDate:
        'The {{provider}} spending limit has been reached for {{model}}. Available again on {{regainDate}}.',
    },
  },
  es: {
    errors: {
      orchestratorNoResult: 'El orquestador no devolvió ningún resultado.',
      unknownOrchestration: 'Error de orquestación desconocido.',
      noStrategySelected: 'No se ha seleccionado ninguna estrategia.',
      emptyPromptForStrategy: 'Introduzca un prompt para esta estrategia.',
      sessionRestoreFailed:
        'No se pudo restaurar la sesión: instantánea incompleta (sin turnos). Vuelva a cargar la sesión desde el historial.',
      localStorageQuotaExceeded:
        'El almacenamiento local está lleno. Las sesiones antiguas se han limpiado automáticamente. Intente continuar el diálogo de nuevo.',
      streamEndedWithoutResult: 'El flujo de respuesta terminó sin resultado.',
      http: 'El servicio local rechazó la solicitud (HTTP {{status}}): {{message}}',
      network:
        'No se puede conectar con el servicio local. Vuelva a intentarlo en un momento; si el problema persiste, reinicie Quillastro.',
      generic: 'Se ha producido un error ({{context}}): {{message}}',
      unknown: 'Se ha producido un error desconocido ({{context}}).',
      emptyResponse: 'El servicio devolvió una respuesta vacía.',
      spendCapReached: 'Se ha alcanzado el límite de gasto de {{provider}} para {{model}}.',
      spendCapReachedWithDate:
        'Se ha alcanzado el límite de gasto de {{provider}} para {{model}}. Disponible de nuevo el {{regainDate}}.',
    },
  },
  it: {
    errors: {
      orchestratorNoResult: "L'orchestratore non ha restituito alcun risultato.",
      unknownOrchestration: 'Errore di orchestrazione sconosciuto.',
      noStrategySelected: 'Nessuna strategia selezionata.',
      emptyPromptForStrategy: 'Inserisci un prompt per questa strategia.',
      sessionRestoreFailed:
        'Impossibile ripristinare la sessione: snapshot incompleto (nessun turno). Ricarica la sessione dalla cronologia.',
      localStorageQuotaExceeded:
        'La memoria locale è piena. Le sessioni meno recenti sono state eliminate automaticamente. Prova a continuare di nuovo il dialogo.',
      streamEndedWithoutResult: 'Il flusso di risposta si è concluso senza risultato.',
      http: 'Il servizio locale ha rifiutato la richiesta (HTTP {{status}}): {{message}}',
      network:
        'Impossibile raggiungere il servizio locale. Riprova tra un momento; se il problema persiste, riavvia Quillastro.',
      generic: 'Si è verificato un errore ({{context}}): {{message}}',
      unknown: 'Si è verificato un errore sconosciuto ({{context}}).',
      emptyResponse: 'Il servizio ha restituito una risposta vuota.',
      spendCapReached: 'È stato raggiunto il limite di spesa di {{provider}} per {{model}}.',
      spendCapReachedWithDate:
        'È stato raggiunto il limite di spesa di {{provider}} per {{model}}. Di nuovo disponibile il {{regainDate}}.',
    },
  },
  de: {
    errors: {
      orchestratorNoResult: 'Der Orchestrator hat kein Ergebnis geliefert.',
      unknownOrchestration: 'Unbekannter Orchestrierungsfehler.',
      noStrategySelected: 'Keine Strategie ausgewählt.',
      emptyPromptForStrategy: 'Bitte gib einen Prompt für diese Strategie ein.',
      sessionRestoreFailed:
        'Die Sitzung konnte nicht wiederhergestellt werden: unvollständiger Snapshot (keine Runden). Lade die Sitzung erneut aus dem Verlauf.',
      localStorageQuotaExceeded:
        'Der lokale Speicher ist voll. Ältere Sitzungen wurden automatisch bereinigt. Bitte versuche erneut, den Dialog fortzusetzen.',
      streamEndedWithoutResult: 'Der Antwortstream endete ohne Ergebnis.',
      http: 'Der lokale Dienst hat die Anfrage abgelehnt (HTTP {{status}}): {{message}}',
      network:
        'Der lokale Dienst ist nicht erreichbar. Versuchen Sie es gleich noch einmal; bleibt das Problem bestehen, starten Sie Quillastro neu.',
      generic: 'Ein Fehler ist aufgetreten ({{context}}): {{message}}',
      unknown: 'Ein unbekannter Fehler ist aufgetreten ({{context}}).',
      emptyResponse: 'Der Dienst hat eine leere Antwort geliefert.',
      spendCapReached: 'Das Ausgabenlimit von {{provider}} für {{model}} ist erreicht.',
      spendCapReachedWithDate:
        'Das Ausgabenlimit von {{provider}} für {{model}} ist erreicht. Wieder verfügbar am {{regainDate}}.',
    },
  },
  nl: {
    errors: {
      orchestratorNoResult: 'De orchestrator gaf geen resultaat terug.',
      unknownOrchestration: 'Onbekende orkestratiefout.',
      noStrategySelected: 'Geen strategie geselecteerd.',
      emptyPromptForStrategy: 'Voer een prompt in voor deze strategie.',
      sessionRestoreFailed:
        'Sessie herstellen mislukt: onvolledige snapshot (geen beurten). Laad de sessie opnieuw vanuit de geschiedenis.',
      localStorageQuotaExceeded:
        'De lokale opslag is vol. Oude sessies zijn automatisch opgeruimd. Probeer de dialoog opnieuw voort te zetten.',
      streamEndedWithoutResult: 'De antwoordstream eindigde zonder resultaat.',
      http: 'De lokale dienst heeft het verzoek geweigerd (HTTP {{status}}): {{message}}',
      network:
        'De lokale dienst is niet bereikbaar. Probeer het zo opnieuw; blijft het probleem bestaan, start Quillastro dan opnieuw.',
      generic: 'Er is een fout opgetreden ({{context}}): {{message}}',
      unknown: 'Er is een onbekende fout opgetreden ({{context}}).',
      emptyResponse: 'De dienst gaf een leeg antwoord terug.',
      spendCapReached: 'De uitgavenlimiet van {{provider}} is bereikt voor {{model}}.',
      spendCapReachedWithDate:
        'De uitgavenlimiet van {{provider}} is bereikt voor {{model}}. Weer beschikbaar op {{regainDate}}.',
    },
  },
  pt: {
    errors: {
      orchestratorNoResult: 'O orquestrador não devolveu nenhum resultado.',
      unknownOrchestration: 'Erro de orquestração desconhecido.',
      noStrategySelected: 'Nenhuma estratégia selecionada.',
      emptyPromptForStrategy: 'Introduza um prompt para esta estratégia.',
      sessionRestoreFailed:
        'Falha ao restaurar a sessão: snapshot incompleto (sem turnos). Volte a carregar a sessão a partir do histórico.',
      localStorageQuotaExceeded:
        'O armazenamento local está cheio. As sessões antigas foram limpas automaticamente. Tente continuar o diálogo novamente.',
      streamEndedWithoutResult: 'O fluxo de resposta terminou sem resultado.',
      http: 'O serviço local recusou o pedido (HTTP {{status}}): {{message}}',
      network:
        'Não é possível contactar o serviço local. Tente novamente dentro de momentos; se o problema persistir, reinicie o Quillastro.',
      generic: 'Ocorreu um erro ({{context}}): {{message}}',
      unknown: 'Ocorreu um erro desconhecido ({{context}}).',
      emptyResponse: 'O serviço devolveu uma resposta vazia.',
      spendCapReached: 'O limite de gastos de {{provider}} foi atingido para {{model}}.',
      spendCapReachedWithDate:
        'O limite de gastos de {{provider}} foi atingido para {{model}}. Disponível novamente em {{regainDate}}.',
    },
  },
  pl: {
    errors: {
      orchestratorNoResult: 'Orkiestrator nie zwrócił żadnego wyniku.',
      unknownOrchestration: 'Nieznany błąd orkiestracji.',
      noStrategySelected: 'Nie wybrano strategii.',
      emptyPromptForStrategy: 'Wpisz prompt dla tej strategii.',
      sessionRestoreFailed:
        'Nie udało się przywrócić sesji: niekompletny snapshot (brak tur). Wczytaj sesję ponownie z historii.',
      localStorageQuotaExceeded:
        'Pamięć lokalna jest pełna. Starsze sesje zostały automatycznie usunięte. Spróbuj ponownie kontynuować dialog.',
      streamEndedWithoutResult: 'Strumień odpowiedzi zakończył się bez wyniku.',
      http: 'Lokalna usługa odrzuciła żądanie (HTTP {{status}}): {{message}}',
      network:
        'Nie można połączyć się z lokalną usługą. Spróbuj ponownie za chwilę; jeśli problem się powtarza, uruchom ponownie Quillastro.',
      generic: 'Wystąpił błąd ({{context}}): {{message}}',
      unknown: 'Wystąpił nieznany błąd ({{context}}).',
      emptyResponse: 'Usługa zwróciła pustą odpowiedź.',
      spendCapReached: 'Osiągnięto limit wydatków {{provider}} dla {{model}}.',
      spendCapReachedWithDate:
        'Osiągnięto limit wydatków {{provider}} dla {{model}}. Ponownie dostępne od {{regainDate}}.',
    },
  },
  sv: {
    errors: {
      orchestratorNoResult: 'Orkestreraren returnerade inget resultat.',
      unknownOrchestration: 'Okänt orkestreringsfel.',
      noStrategySelected: 'Ingen strategi vald.',
      emptyPromptForStrategy: 'Ange en prompt för den här strategin.',
      sessionRestoreFailed:
        'Det gick inte att återställa sessionen: ofullständig ögonblicksbild (inga omgångar). Läs in sessionen igen från historiken.',
      localStorageQuotaExceeded:
        'Den lokala lagringen är full. Äldre sessioner har rensats automatiskt. Försök att fortsätta dialogen igen.',
      streamEndedWithoutResult: 'Svarsströmmen avslutades utan resultat.',
      http: 'Den lokala tjänsten avvisade begäran (HTTP {{status}}): {{message}}',
      network:
        'Det går inte att nå den lokala tjänsten. Försök igen om en stund; om problemet kvarstår, starta om Quillastro.',
      generic: 'Ett fel uppstod ({{context}}): {{message}}',
      unknown: 'Ett okänt fel uppstod ({{context}}).',
      emptyResponse: 'Tjänsten returnerade ett tomt svar.',
      spendCapReached: 'Utgiftstaket för {{provider}} har nåtts för {{model}}.',
      spendCapReachedWithDate:
        'Utgiftstaket för {{provider}} har nåtts för {{model}}. Tillgängligt igen den {{regainDate}}.',
    },
  },
  da: {
    errors: {
      orchestratorNoResult: 'Orkestratoren returnerede intet resultat.',
      unknownOrchestration: 'Ukendt orkestreringsfejl.',
      noStrategySelected: 'Ingen strategi valgt.',
      emptyPromptForStrategy: 'Indtast en prompt til denne strategi.',
      sessionRestoreFailed:
        'Sessionen kunne ikke gendannes: ufuldstændigt snapshot (ingen runder). Indlæs sessionen igen fra historikken.',
      localStorageQuotaExceeded:
        'Den lokale lagerplads er fuld. Ældre sessioner er blevet ryddet automatisk. Prøv at fortsætte dialogen igen.',
      streamEndedWithoutResult: 'Svarstrømmen sluttede uden resultat.',
      http: 'Den lokale tjeneste afviste anmodningen (HTTP {{status}}): {{message}}',
      network:
        'Den lokale tjeneste kan ikke nås. Prøv igen om et øjeblik; hvis problemet fortsætter, så genstart Quillastro.',
      generic: 'Der opstod en fejl ({{context}}): {{message}}',
      unknown: 'Der opstod en ukendt fejl ({{context}}).',
      emptyResponse: 'Tjenesten returnerede et tomt svar.',
      spendCapReached: 'Udgiftsgrænsen for {{provider}} er nået for {{model}}.',
      spendCapReachedWithDate:
        'Udgiftsgrænsen for {{provider}} er nået for {{model}}. Tilgængelig igen den {{regainDate}}.',
    },
  },
  no: {
    errors: {
      orchestratorNoResult: 'Orkestratoren returnerte ikke noe resultat.',
      unknownOrchestration: 'Ukjent orkestreringsfeil.',
      noStrategySelected: 'Ingen strategi valgt.',
      emptyPromptForStrategy: 'Skriv inn en prompt for denne strategien.',
      sessionRestoreFailed:
        'Kunne ikke gjenopprette økten: ufullstendig øyeblikksbilde (ingen runder). Last inn økten på nytt fra historikken.',
      localStorageQuotaExceeded:
        'Den lokale lagringsplassen er full. Eldre økter er ryddet automatisk. Prøv å fortsette dialogen på nytt.',
      streamEndedWithoutResult: 'Svarstrømmen ble avsluttet uten resultat.',
      http: 'Den lokale tjenesten avviste forespørselen (HTTP {{status}}): {{message}}',
      network:
        'Får ikke kontakt med den lokale tjenesten. Prøv igjen om litt; hvis problemet vedvarer, start Quillastro på nytt.',
      generic: 'Det oppstod en feil ({{context}}): {{message}}',
      unknown: 'Det oppstod en ukjent feil ({{context}}).',
      emptyResponse: 'Tjenesten returnerte et tomt svar.',
      spendCapReached: 'Utgiftsgrensen for {{provider}} er nådd for {{model}}.',
      spendCapReachedWithDate:
        'Utgiftsgrensen for {{provider}} er nådd for {{model}}. Tilgjengelig igjen {{regainDate}}.',
    },
  },
};
