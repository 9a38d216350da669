; The installer's own texts in Russian; the standard pages' texts come with NSIS.
; What each text is, and the variables it takes: English.nsh.

LangString ZMI_SECTION_PATH ${LANG_RUSSIAN} "Добавить папку в системную переменную PATH"
LangString ZMI_FINISH_TITLE ${LANG_RUSSIAN} "Программа ${PRODUCT} установлена"
LangString ZMI_FINISH_TEXT ${LANG_RUSSIAN} "У архивов карт (.pk3, .iwd) теперь есть вкладка MapInfo в окне «Свойства».$\r$\n$\r$\nУже открытые окна проводника покажут её, когда их откроют снова."
LangString ZMI_FINISH_TEXT_REBOOT ${LANG_RUSSIAN} "Уже открытые окна проводника покажут вкладку MapInfo, когда их откроют снова. Предыдущая версия ещё используется; её файл будет удалён при перезагрузке Windows."
LangString ZMI_REGISTER_FAILED ${LANG_RUSSIAN} "Не удалось зарегистрировать $R8-разрядную библиотеку (regsvr32: $0):$\r$\n$R9"
LangString ZMI_UNREGISTER_FAILED ${LANG_RUSSIAN} "Не удалось отменить регистрацию $R8-разрядной библиотеки (regsvr32: $0):$\r$\n$R9"
LangString ZMI_REPLACE_FAILED ${LANG_RUSSIAN} "Не удаётся заменить установленную библиотеку:$\r$\n$0"
LangString ZMI_DETAIL_MOVE_ASIDE ${LANG_RUSSIAN} "не удаётся переименовать $0"
LangString ZMI_PATH_NO_KEY ${LANG_RUSSIAN} "не удаётся открыть раздел переменных среды (ошибка $0)"
LangString ZMI_PATH_UNREADABLE ${LANG_RUSSIAN} "не удаётся прочитать её (ошибка $0)"
LangString ZMI_PATH_NOT_STRING ${LANG_RUSSIAN} "она не является строкой (тип в реестре: $2)"
LangString ZMI_PATH_TOO_LONG ${LANG_RUSSIAN} "её длина в символах ($3) превышает предел этого установщика (${PATH_MAX_CHARS})"
LangString ZMI_PATH_LEFT ${LANG_RUSSIAN} "Системная переменная PATH оставлена без изменений: $0."
LangString ZMI_PATH_LEFT_TOO_LONG ${LANG_RUSSIAN} "Системная переменная PATH оставлена без изменений: с папкой её длина в символах составила бы $R4, больше предела этого установщика (${PATH_MAX_CHARS})."
LangString ZMI_PATH_LEFT_ENTRY ${LANG_RUSSIAN} "Системная переменная PATH оставлена без изменений, $R0 остаётся в ней: $0."
