; The installer's own texts in Polish; the standard pages' texts come with NSIS.
; What each text is, and the variables it takes: English.nsh.

LangString ZMI_SECTION_PATH ${LANG_POLISH} "Dodaj folder do systemowej zmiennej PATH"
LangString ZMI_FINISH_TITLE ${LANG_POLISH} "Program ${PRODUCT} jest zainstalowany"
LangString ZMI_FINISH_TEXT ${LANG_POLISH} "Archiwa map (.pk3, .iwd) mają teraz kartę MapInfo we Właściwościach.$\r$\n$\r$\nOtwarte już okna Eksploratora plików pokażą ją po ponownym otwarciu."
LangString ZMI_FINISH_TEXT_REBOOT ${LANG_POLISH} "Otwarte już okna Eksploratora plików pokażą kartę MapInfo po ponownym otwarciu. Poprzednia wersja jest nadal używana; jej plik zostanie usunięty po ponownym uruchomieniu systemu Windows."
LangString ZMI_REGISTER_FAILED ${LANG_POLISH} "Nie można zarejestrować biblioteki $R8-bitowej (regsvr32: $0):$\r$\n$R9"
LangString ZMI_UNREGISTER_FAILED ${LANG_POLISH} "Nie można wyrejestrować biblioteki $R8-bitowej (regsvr32: $0):$\r$\n$R9"
LangString ZMI_REPLACE_FAILED ${LANG_POLISH} "Nie można zastąpić zainstalowanej biblioteki:$\r$\n$0"
LangString ZMI_DETAIL_MOVE_ASIDE ${LANG_POLISH} "nie można zmienić nazwy $0"
LangString ZMI_PATH_NO_KEY ${LANG_POLISH} "nie można otworzyć klucza środowiska (błąd $0)"
LangString ZMI_PATH_UNREADABLE ${LANG_POLISH} "nie można jej odczytać (błąd $0)"
LangString ZMI_PATH_NOT_STRING ${LANG_POLISH} "nie jest ciągiem znaków (typ rejestru $2)"
LangString ZMI_PATH_TOO_LONG ${LANG_POLISH} "jej długość w znakach ($3) przekracza limit tego instalatora (${PATH_MAX_CHARS})"
LangString ZMI_PATH_LEFT ${LANG_POLISH} "Systemowa zmienna PATH pozostaje bez zmian: $0."
LangString ZMI_PATH_LEFT_TOO_LONG ${LANG_POLISH} "Systemowa zmienna PATH pozostaje bez zmian: z folderem jej długość w znakach wyniosłaby $R4, ponad limit tego instalatora (${PATH_MAX_CHARS})."
LangString ZMI_PATH_LEFT_ENTRY ${LANG_POLISH} "Systemowa zmienna PATH pozostaje bez zmian, $R0 nadal w niej jest: $0."
