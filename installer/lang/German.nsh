; The installer's own texts in German; the standard pages' texts come with NSIS.
; What each text is, and the variables it takes: English.nsh.

LangString ZMI_SECTION_PATH ${LANG_GERMAN} "Ordner zum System-PATH hinzufügen"
LangString ZMI_FINISH_TITLE ${LANG_GERMAN} "${PRODUCT} ist installiert"
LangString ZMI_FINISH_TEXT ${LANG_GERMAN} "Kartenarchive (.pk3, .iwd) haben jetzt in ihren Eigenschaften eine Seite „MapInfo“.$\r$\n$\r$\nBereits geöffnete Explorer-Fenster zeigen die Seite, sobald sie erneut geöffnet werden."
LangString ZMI_FINISH_TEXT_REBOOT ${LANG_GERMAN} "Bereits geöffnete Explorer-Fenster zeigen die Seite „MapInfo“, sobald sie erneut geöffnet werden. Die vorherige Version wird noch verwendet; ihre Datei wird beim Neustart von Windows entfernt."
LangString ZMI_REGISTER_FAILED ${LANG_GERMAN} "Die $R8-Bit-Bibliothek konnte nicht registriert werden (regsvr32: $0):$\r$\n$R9"
LangString ZMI_UNREGISTER_FAILED ${LANG_GERMAN} "Die Registrierung der $R8-Bit-Bibliothek konnte nicht aufgehoben werden (regsvr32: $0):$\r$\n$R9"
LangString ZMI_REPLACE_FAILED ${LANG_GERMAN} "Die installierte Bibliothek kann nicht ersetzt werden:$\r$\n$0"
LangString ZMI_DETAIL_MOVE_ASIDE ${LANG_GERMAN} "$0 kann nicht umbenannt werden"
LangString ZMI_PATH_NO_KEY ${LANG_GERMAN} "der Schlüssel der Umgebungsvariablen kann nicht geöffnet werden (Fehler $0)"
LangString ZMI_PATH_UNREADABLE ${LANG_GERMAN} "er kann nicht gelesen werden (Fehler $0)"
LangString ZMI_PATH_NOT_STRING ${LANG_GERMAN} "er ist keine Zeichenfolge (Registrierungstyp $2)"
LangString ZMI_PATH_TOO_LONG ${LANG_GERMAN} "er ist $3 Zeichen lang, länger als die ${PATH_MAX_CHARS}, die dieses Setup verarbeiten kann"
LangString ZMI_PATH_LEFT ${LANG_GERMAN} "Der System-PATH bleibt unverändert: $0."
LangString ZMI_PATH_LEFT_TOO_LONG ${LANG_GERMAN} "Der System-PATH bleibt unverändert: Mit dem Ordner wäre er $R4 Zeichen lang, länger als die ${PATH_MAX_CHARS}, die dieses Setup verarbeiten kann."
LangString ZMI_PATH_LEFT_ENTRY ${LANG_GERMAN} "Der System-PATH bleibt unverändert, $R0 bleibt darin: $0."
