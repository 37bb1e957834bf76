// Texts of what the window tells the user beside the screens: where an
// exported file went, a file that is not JSON, a local server that stopped.

type WindowTexts = {
  common: {
    fileNotice: { saved: string; failed: string; offered: string };
    alerts: { notJsonFile: string };
    modelSelection: { noModelEnabled: string; openApiKeys: string };
  };
  orchestration: {
    sessionReadiness: { backendStopped: string; logFolder: string };
  };
};

const enUS: WindowTexts = {
  common: {
    fileNotice: {
      saved: '{{fileName}} saved in {{folder}}',
      failed: '{{fileName}} could not be saved: {{error}}',
      offered: '{{fileName}} was handed to your browser, which saves it in its download folder.',
    },
    alerts: { notJsonFile: 'The file is not valid JSON.' },
    modelSelection: {
      noModelEnabled: 'No model can run yet: add the API key of a provider to use its models.',
      openApiKeys: 'Open the API keys',
    },
  },
  orchestration: {
    sessionReadiness: {
      backendStopped: 'The local server is not responding (port 8000). Restart Quillastro to start it again.',
      logFolder: 'Its logs are in {{folder}}.',
    },
  },
};

const frFR: WindowTexts = {
  common: {
    fileNotice: {
      saved: '{{fileName}} enregistré dans {{folder}}',
      failed: 'Impossible d’enregistrer {{fileName}} : {{error}}',
      offered: '{{fileName}} a été remis à votre navigateur, qui l’enregistre dans son dossier de téléchargements.',
    },
    alerts: { notJsonFile: 'Le fichier n’est pas un JSON valide.' },
    modelSelection: {
      noModelEnabled:
        'Aucun modèle n’est encore utilisable : ajoutez la clé API d’un fournisseur pour utiliser ses modèles.',
      openApiKeys: 'Ouvrir les clés API',
    },
  },
  orchestration: {
    sessionReadiness: {
      backendStopped: 'Le serveur local ne répond pas (port 8000). Redémarrez Quillastro pour le relancer.',
      logFolder: 'Ses journaux sont dans {{folder}}.',
    },
  },
};

const es: WindowTexts = {
  common: {
    fileNotice: {
      saved: '{{fileName}} guardado en {{folder}}',
      failed: 'No se pudo guardar {{fileName}}: {{error}}',
      offered: '{{fileName}} se ha entregado a su navegador, que lo guarda en su carpeta de descargas.',
    },
    alerts: { notJsonFile: 'El archivo no es un JSON válido.' },
    modelSelection: {
      noModelEnabled:
        'Todavía no se puede usar ningún modelo: añada la clave API de un proveedor para usar sus modelos.',
      openApiKeys: 'Abrir las claves API',
    },
  },
  orchestration: {
    sessionReadiness: {
      backendStopped: 'El servidor local no responde (puerto 8000). Reinicie Quillastro para volver a iniciarlo.',
      logFolder: 'Sus registros están en {{folder}}.',
    },
  },
};

const it: WindowTexts = {
  common: {
    fileNotice: {
      saved: '{{fileName}} salvato in {{folder}}',
      failed: 'Impossibile salvare {{fileName}}: {{error}}',
      offered: '{{fileName}} è stato passato al browser, che lo salva nella sua cartella dei download.',
    },
    alerts: { notJsonFile: 'Il file non è un JSON valido.' },
    modelSelection: {
      noModelEnabled:
        'Nessun modello è ancora utilizzabile: aggiungi la chiave API di un provider per usarne i modelli.',
      openApiKeys: 'Apri le chiavi API',
    },
  },
  orchestration: {
    sessionReadiness: {
      backendStopped: 'Il server locale non risponde (porta 8000). Riavvia Quillastro per avviarlo di nuovo.',
      logFolder: 'I suoi log si trovano in {{folder}}.',
    },
  },
};

const de: WindowTexts = {
  common: {
    fileNotice: {
      saved: '{{fileName}} gespeichert in {{folder}}',
      failed: '{{fileName}} konnte nicht gespeichert werden: {{error}}',
      offered: '{{fileName}} wurde an Ihren Browser übergeben, der die Datei in seinem Download-Ordner speichert.',
    },
    alerts: { notJsonFile: 'Die Datei ist kein gültiges JSON.' },
    modelSelection: {
      noModelEnabled:
        'Noch kann kein Modell laufen: Fügen Sie den API-Schlüssel eines Anbieters hinzu, um dessen Modelle zu nutzen.',
      openApiKeys: 'API-Schlüssel öffnen',
    },
  },
  orchestration: {
    sessionReadiness: {
      backendStopped:
        'Der lokale Server antwortet nicht (Port 8000). Starten Sie Quillastro neu, um ihn wieder zu starten.',
      logFolder: 'Seine Protokolle liegen in {{folder}}.',
    },
  },
};

const nl: WindowTexts = {
  common: {
    fileNotice: {
      saved: '{{fileName}} opgeslagen in {{folder}}',
      failed: '{{fileName}} kon niet worden opgeslagen: {{error}}',
      offered: '{{fileName}} is aan uw browser doorgegeven, die het in zijn downloadmap opslaat.',
    },
    alerts: { notJsonFile: 'Het bestand is geen geldige JSON.' },
    modelSelection: {
      noModelEnabled:
        'Er kan nog geen model draaien: voeg de API-sleutel van een aanbieder toe om zijn modellen te gebruiken.',
      openApiKeys: 'API-sleutels openen',
    },
  },
  orchestration: {
    sessionReadiness: {
      backendStopped: 'De lokale server reageert niet (poort 8000). Start Quillastro opnieuw om hem weer te starten.',
      logFolder: 'De logbestanden staan in {{folder}}.',
    },
  },
};

const pt: WindowTexts = {
  common: {
    fileNotice: {
      saved: '{{fileName}} guardado em {{folder}}',
      failed: 'Não foi possível guardar {{fileName}}: {{error}}',
      offered: '{{fileName}} foi entregue ao seu navegador, que o guarda na pasta de transferências.',
    },
    alerts: { notJsonFile: 'O ficheiro não é um JSON válido.' },
    modelSelection: {
      noModelEnabled:
        'Ainda nenhum modelo pode ser usado: adicione a chave API de um fornecedor para usar os seus modelos.',
      openApiKeys: 'Abrir as chaves API',
    },
  },
  orchestration: {
    sessionReadiness: {
      backendStopped: 'O servidor local não responde (porta 8000). Reinicie o Quillastro para o voltar a iniciar.',
      logFolder: 'Os registos estão em {{folder}}.',
    },
  },
};

const pl: WindowTexts = {
  common: {
    fileNotice: {
      saved: 'Zapisano {{fileName}} w {{folder}}',
      failed: 'Nie udało się zapisać {{fileName}}: {{error}}',
      offered: 'Plik {{fileName}} przekazano przeglądarce, która zapisze go w swoim folderze pobranych plików.',
    },
    alerts: { notJsonFile: 'Plik nie jest prawidłowym plikiem JSON.' },
    modelSelection: {
      noModelEnabled: 'Żaden model nie może jeszcze działać: dodaj klucz API dostawcy, aby korzystać z jego modeli.',
      openApiKeys: 'Otwórz klucze API',
    },
  },
  orchestration: {
    sessionReadiness: {
      backendStopped: 'Serwer lokalny nie odpowiada (port 8000). Uruchom ponownie Quillastro, aby go wznowić.',
      logFolder: 'Jego dzienniki znajdują się w {{folder}}.',
    },
  },
};

const sv: WindowTexts = {
  common: {
    fileNotice: {
      saved: '{{fileName}} sparad i {{folder}}',
      failed: '{{fileName}} kunde inte sparas: {{error}}',
      offered: '{{fileName}} har lämnats till din webbläsare, som sparar den i sin mapp för hämtade filer.',
    },
    alerts: { notJsonFile: 'Filen är inte giltig JSON.' },
    modelSelection: {
      noModelEnabled: 'Ingen modell kan köras än: lägg till en leverantörs API-nyckel för att använda dess modeller.',
      openApiKeys: 'Öppna API-nycklarna',
    },
  },
  orchestration: {
    sessionReadiness: {
      backendStopped: 'Den lokala servern svarar inte (port 8000). Starta om Quillastro för att starta den igen.',
      logFolder: 'Dess loggar finns i {{folder}}.',
    },
  },
};

const da: WindowTexts = {
  common: {
    fileNotice: {
      saved: '{{fileName}} gemt i {{folder}}',
      failed: '{{fileName}} kunne ikke gemmes: {{error}}',
      offered: '{{fileName}} er givet videre til din browser, som gemmer den i sin mappe til overførsler.',
    },
    alerts: { notJsonFile: 'Filen er ikke gyldig JSON.' },
    modelSelection: {
      noModelEnabled: 'Ingen model kan køre endnu: tilføj en udbyders API-nøgle for at bruge dens modeller.',
      openApiKeys: 'Åbn API-nøglerne',
    },
  },
  orchestration: {
    sessionReadiness: {
      backendStopped: 'Den lokale server svarer ikke (port 8000). Genstart Quillastro for at starte den igen.',
      logFolder: 'Dens logfiler ligger i {{folder}}.',
    },
  },
};

const no: WindowTexts = {
  common: {
    fileNotice: {
      saved: '{{fileName}} lagret i {{folder}}',
      failed: '{{fileName}} kunne ikke lagres: {{error}}',
      offered: '{{fileName}} er gitt videre til nettleseren din, som lagrer den i nedlastingsmappen sin.',
    },
    alerts: { notJsonFile: 'Filen er ikke gyldig JSON.' },
    modelSelection: {
      noModelEnabled:
        'Ingen modell kan kjøre ennå: legg til API-nøkkelen til en leverandør for å bruke modellene dens.',
      openApiKeys: 'Åpne API-nøklene',
    },
  },
  orchestration: {
    sessionReadiness: {
      backendStopped: 'Den lokale serveren svarer ikke (port 8000). Start Quillastro på nytt for å starte den igjen.',
      logFolder: 'Loggene ligger i {{folder}}.',
    },
  },
};

export default { 'fr-FR': frFR, 'en-US': enUS, es, it, de, nl, pt, pl, sv, da, no };
