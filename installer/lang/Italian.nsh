; The installer's own texts in Italian; the standard pages' texts come with NSIS.
; What each text is, and the variables it takes: English.nsh.

LangString ZMI_SECTION_PATH ${LANG_ITALIAN} "Aggiungi la cartella al PATH di sistema"
LangString ZMI_FINISH_TITLE ${LANG_ITALIAN} "${PRODUCT} è installato"
LangString ZMI_FINISH_TEXT ${LANG_ITALIAN} "Gli archivi di mappe (.pk3, .iwd) hanno ora una scheda MapInfo nelle loro Proprietà.$\r$\n$\r$\nLe finestre di Esplora file già aperte la mostrano dopo essere state riaperte."
LangString ZMI_FINISH_TEXT_REBOOT ${LANG_ITALIAN} "Le finestre di Esplora file già aperte mostrano la scheda MapInfo dopo essere state riaperte. La versione precedente è ancora in uso; il suo file verrà rimosso al riavvio di Windows."
LangString ZMI_REGISTER_FAILED ${LANG_ITALIAN} "Impossibile registrare la libreria a $R8 bit (regsvr32: $0):$\r$\n$R9"
LangString ZMI_UNREGISTER_FAILED ${LANG_ITALIAN} "Impossibile annullare la registrazione della libreria a $R8 bit (regsvr32: $0):$\r$\n$R9"
LangString ZMI_REPLACE_FAILED ${LANG_ITALIAN} "Impossibile sostituire la libreria installata:$\r$\n$0"
LangString ZMI_DETAIL_MOVE_ASIDE ${LANG_ITALIAN} "impossibile rinominare $0"
LangString ZMI_PATH_NO_KEY ${LANG_ITALIAN} "impossibile aprire la chiave dell'ambiente (errore $0)"
LangString ZMI_PATH_UNREADABLE ${LANG_ITALIAN} "impossibile leggerlo (errore $0)"
LangString ZMI_PATH_NOT_STRING ${LANG_ITALIAN} "non è una stringa (tipo di registro $2)"
LangString ZMI_PATH_TOO_LONG ${LANG_ITALIAN} "è lungo $3 caratteri, più dei ${PATH_MAX_CHARS} che questo programma di installazione può gestire"
LangString ZMI_PATH_LEFT ${LANG_ITALIAN} "Il PATH di sistema resta invariato: $0."
LangString ZMI_PATH_LEFT_TOO_LONG ${LANG_ITALIAN} "Il PATH di sistema resta invariato: con la cartella sarebbe lungo $R4 caratteri, più dei ${PATH_MAX_CHARS} che questo programma di installazione può gestire."
LangString ZMI_PATH_LEFT_ENTRY ${LANG_ITALIAN} "Il PATH di sistema resta invariato, $R0 vi rimane: $0."
