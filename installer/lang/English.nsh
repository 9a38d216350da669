; The installer's own texts in English, the language it falls back to; the standard
; pages' texts come with NSIS.
; Variables in a text are filled in where it is shown:
;   ZMI_REGISTER_FAILED, ZMI_UNREGISTER_FAILED  $R8 32 or 64, $0 regsvr32's exit code, $R9 the file
;   ZMI_REPLACE_FAILED, ZMI_DETAIL_MOVE_ASIDE   $0 the file
;   ZMI_PATH_NO_KEY, ZMI_PATH_UNREADABLE        $0 the registry's error code
;   ZMI_PATH_NOT_STRING                         $2 the registry type
;   ZMI_PATH_TOO_LONG                           $3 the PATH's length
;   ZMI_PATH_LEFT                               $0 one of the four ZMI_PATH_ reasons above
;   ZMI_PATH_LEFT_TOO_LONG                      $R4 the length with the folder
;   ZMI_PATH_LEFT_ENTRY                         $R0 the folder, $0 a reason
;   ZMI_NOT_THE_INSTALLATION                    $R1 the installation's folder, $INSTDIR the one asked for
;   ZMI_DETAIL_CLASS_KEPT                       $0 the file class
;   ZMI_DETAIL_BINDING_KEPT                     $0 the extension, $R1 the class it names

LangString ZMI_SECTION_PATH ${LANG_ENGLISH} "Add the folder to the system PATH"
LangString ZMI_FINISH_TITLE ${LANG_ENGLISH} "${PRODUCT} is installed"
LangString ZMI_FINISH_TEXT ${LANG_ENGLISH} "Map archives (.pk3, .iwd) now have a MapInfo page in their Properties.$\r$\n$\r$\nExplorer windows that are already open show the page once they are reopened."
LangString ZMI_FINISH_TEXT_REBOOT ${LANG_ENGLISH} "Explorer windows that are already open show the MapInfo page once they are reopened. The previous version is still in use; its file is removed when Windows restarts."
LangString ZMI_REGISTER_FAILED ${LANG_ENGLISH} "The $R8-bit library could not be registered (regsvr32: $0):$\r$\n$R9"
LangString ZMI_UNREGISTER_FAILED ${LANG_ENGLISH} "The $R8-bit library could not be unregistered (regsvr32: $0):$\r$\n$R9"
LangString ZMI_REPLACE_FAILED ${LANG_ENGLISH} "The installed library cannot be replaced:$\r$\n$0"
LangString ZMI_DETAIL_MOVE_ASIDE ${LANG_ENGLISH} "cannot move aside $0"
LangString ZMI_PATH_NO_KEY ${LANG_ENGLISH} "the environment key cannot be opened (error $0)"
LangString ZMI_PATH_UNREADABLE ${LANG_ENGLISH} "it cannot be read (error $0)"
LangString ZMI_PATH_NOT_STRING ${LANG_ENGLISH} "it is not a string (registry type $2)"
LangString ZMI_PATH_TOO_LONG ${LANG_ENGLISH} "it is $3 characters long, longer than the ${PATH_MAX_CHARS} this installer can handle"
LangString ZMI_PATH_LEFT ${LANG_ENGLISH} "The system PATH is left as it is: $0."
LangString ZMI_PATH_LEFT_TOO_LONG ${LANG_ENGLISH} "The system PATH is left as it is: with the folder it would be $R4 characters long, longer than the ${PATH_MAX_CHARS} this installer can handle."
LangString ZMI_PATH_LEFT_ENTRY ${LANG_ENGLISH} "The system PATH is left as it is, $R0 still in it: $0."
LangString ZMI_NOT_INSTALLED ${LANG_ENGLISH} "${PRODUCT} is not installed, so this uninstaller has nothing to remove."
LangString ZMI_NOT_THE_INSTALLATION ${LANG_ENGLISH} "This uninstaller removes only the installation of ${PRODUCT} in $R1, not $INSTDIR. Nothing has been removed."
LangString ZMI_DETAIL_CLASS_KEPT ${LANG_ENGLISH} "file class $0 stays: it was changed after the installation"
LangString ZMI_DETAIL_BINDING_KEPT ${LANG_ENGLISH} "$0 stays bound to $R1"
