; The installer's own texts in French; the standard pages' texts come with NSIS.
; What each text is, and the variables it takes: English.nsh.

LangString ZMI_SECTION_PATH ${LANG_FRENCH} "Ajouter le dossier au PATH du système"
LangString ZMI_FINISH_TITLE ${LANG_FRENCH} "${PRODUCT} est installé"
LangString ZMI_FINISH_TEXT ${LANG_FRENCH} "Les archives de cartes (.pk3, .iwd) ont maintenant un onglet MapInfo dans leurs Propriétés.$\r$\n$\r$\nLes fenêtres de l'Explorateur déjà ouvertes l'affichent une fois rouvertes."
LangString ZMI_FINISH_TEXT_REBOOT ${LANG_FRENCH} "Les fenêtres de l'Explorateur déjà ouvertes affichent l'onglet MapInfo une fois rouvertes. La version précédente est encore utilisée ; son fichier sera supprimé au redémarrage de Windows."
LangString ZMI_REGISTER_FAILED ${LANG_FRENCH} "La bibliothèque $R8 bits n'a pas pu être enregistrée (regsvr32 : $0) :$\r$\n$R9"
LangString ZMI_UNREGISTER_FAILED ${LANG_FRENCH} "L'enregistrement de la bibliothèque $R8 bits n'a pas pu être annulé (regsvr32 : $0) :$\r$\n$R9"
LangString ZMI_REPLACE_FAILED ${LANG_FRENCH} "La bibliothèque installée ne peut pas être remplacée :$\r$\n$0"
LangString ZMI_DETAIL_MOVE_ASIDE ${LANG_FRENCH} "impossible de renommer $0"
LangString ZMI_PATH_NO_KEY ${LANG_FRENCH} "la clé de l'environnement ne peut pas être ouverte (erreur $0)"
LangString ZMI_PATH_UNREADABLE ${LANG_FRENCH} "il ne peut pas être lu (erreur $0)"
LangString ZMI_PATH_NOT_STRING ${LANG_FRENCH} "ce n'est pas une chaîne (type de registre $2)"
LangString ZMI_PATH_TOO_LONG ${LANG_FRENCH} "il compte $3 caractères, plus que les ${PATH_MAX_CHARS} que ce programme d'installation peut traiter"
LangString ZMI_PATH_LEFT ${LANG_FRENCH} "Le PATH du système reste tel quel : $0."
LangString ZMI_PATH_LEFT_TOO_LONG ${LANG_FRENCH} "Le PATH du système reste tel quel : avec le dossier, il compterait $R4 caractères, plus que les ${PATH_MAX_CHARS} que ce programme d'installation peut traiter."
LangString ZMI_PATH_LEFT_ENTRY ${LANG_FRENCH} "Le PATH du système reste tel quel, $R0 y reste : $0."
