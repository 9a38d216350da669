; The installer's own texts in Brazilian Portuguese; the standard pages' texts come with NSIS.
; What each text is, and the variables it takes: English.nsh.

LangString ZMI_SECTION_PATH ${LANG_PORTUGUESEBR} "Adicionar a pasta ao PATH do sistema"
LangString ZMI_FINISH_TITLE ${LANG_PORTUGUESEBR} "O ${PRODUCT} está instalado"
LangString ZMI_FINISH_TEXT ${LANG_PORTUGUESEBR} "Os arquivos de mapas (.pk3, .iwd) agora têm uma guia MapInfo em suas Propriedades.$\r$\n$\r$\nAs janelas do Explorador de Arquivos já abertas a mostram quando forem reabertas."
LangString ZMI_FINISH_TEXT_REBOOT ${LANG_PORTUGUESEBR} "As janelas do Explorador de Arquivos já abertas mostram a guia MapInfo quando forem reabertas. A versão anterior ainda está em uso; seu arquivo será removido quando o Windows for reiniciado."
LangString ZMI_REGISTER_FAILED ${LANG_PORTUGUESEBR} "Não foi possível registrar a biblioteca de $R8 bits (regsvr32: $0):$\r$\n$R9"
LangString ZMI_UNREGISTER_FAILED ${LANG_PORTUGUESEBR} "Não foi possível cancelar o registro da biblioteca de $R8 bits (regsvr32: $0):$\r$\n$R9"
LangString ZMI_REPLACE_FAILED ${LANG_PORTUGUESEBR} "Não é possível substituir a biblioteca instalada:$\r$\n$0"
LangString ZMI_DETAIL_MOVE_ASIDE ${LANG_PORTUGUESEBR} "não é possível renomear $0"
LangString ZMI_PATH_NO_KEY ${LANG_PORTUGUESEBR} "não é possível abrir a chave do ambiente (erro $0)"
LangString ZMI_PATH_UNREADABLE ${LANG_PORTUGUESEBR} "não é possível lê-lo (erro $0)"
LangString ZMI_PATH_NOT_STRING ${LANG_PORTUGUESEBR} "não é uma cadeia de caracteres (tipo de registro $2)"
LangString ZMI_PATH_TOO_LONG ${LANG_PORTUGUESEBR} "tem $3 caracteres, mais que os ${PATH_MAX_CHARS} que este instalador pode tratar"
LangString ZMI_PATH_LEFT ${LANG_PORTUGUESEBR} "O PATH do sistema é mantido como está: $0."
LangString ZMI_PATH_LEFT_TOO_LONG ${LANG_PORTUGUESEBR} "O PATH do sistema é mantido como está: com a pasta ele teria $R4 caracteres, mais que os ${PATH_MAX_CHARS} que este instalador pode tratar."
LangString ZMI_PATH_LEFT_ENTRY ${LANG_PORTUGUESEBR} "O PATH do sistema é mantido como está, $R0 continua nele: $0."
