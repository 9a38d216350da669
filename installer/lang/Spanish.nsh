; The installer's own texts in Spanish; the standard pages' texts come with NSIS.
; What each text is, and the variables it takes: English.nsh.

LangString ZMI_SECTION_PATH ${LANG_SPANISH} "Agregar la carpeta al PATH del sistema"
LangString ZMI_FINISH_TITLE ${LANG_SPANISH} "${PRODUCT} está instalado"
LangString ZMI_FINISH_TEXT ${LANG_SPANISH} "Los archivos de mapas (.pk3, .iwd) tienen ahora una pestaña MapInfo en sus Propiedades.$\r$\n$\r$\nLas ventanas del Explorador de archivos ya abiertas la muestran cuando se vuelven a abrir."
LangString ZMI_FINISH_TEXT_REBOOT ${LANG_SPANISH} "Las ventanas del Explorador de archivos ya abiertas muestran la pestaña MapInfo cuando se vuelven a abrir. La versión anterior aún está en uso; su archivo se eliminará al reiniciar Windows."
LangString ZMI_REGISTER_FAILED ${LANG_SPANISH} "No se pudo registrar la biblioteca de $R8 bits (regsvr32: $0):$\r$\n$R9"
LangString ZMI_UNREGISTER_FAILED ${LANG_SPANISH} "No se pudo anular el registro de la biblioteca de $R8 bits (regsvr32: $0):$\r$\n$R9"
LangString ZMI_REPLACE_FAILED ${LANG_SPANISH} "No se puede reemplazar la biblioteca instalada:$\r$\n$0"
LangString ZMI_DETAIL_MOVE_ASIDE ${LANG_SPANISH} "no se puede cambiar el nombre de $0"
LangString ZMI_PATH_NO_KEY ${LANG_SPANISH} "no se puede abrir la clave del entorno (error $0)"
LangString ZMI_PATH_UNREADABLE ${LANG_SPANISH} "no se puede leer (error $0)"
LangString ZMI_PATH_NOT_STRING ${LANG_SPANISH} "no es una cadena (tipo de registro $2)"
LangString ZMI_PATH_TOO_LONG ${LANG_SPANISH} "tiene $3 caracteres, más de los ${PATH_MAX_CHARS} que este programa de instalación puede manejar"
LangString ZMI_PATH_LEFT ${LANG_SPANISH} "El PATH del sistema se deja como está: $0."
LangString ZMI_PATH_LEFT_TOO_LONG ${LANG_SPANISH} "El PATH del sistema se deja como está: con la carpeta tendría $R4 caracteres, más de los ${PATH_MAX_CHARS} que este programa de instalación puede manejar."
LangString ZMI_PATH_LEFT_ENTRY ${LANG_SPANISH} "El PATH del sistema se deja como está, $R0 sigue en él: $0."
