; The zarnMapInfo installer. On 64-bit Windows it installs the 64-bit library for
; Explorer and the 32-bit one for 32-bit programs' file dialogs, on 32-bit Windows
; the 32-bit one; each is registered with the regsvr32 of its own architecture.
;
; Built by scripts/release, which passes:
;   VERSION  the project's version (from the configured build)
;   STAGE    a folder with x64\ and x86\ (zarnMapInfo.dll, mapinfo.exe), README.txt, LICENSE.txt,
;            docs\ (the README's pages and pictures) and docs.nsh, a line ${Doc} "NAME"
;            for each file of docs\
;   OUTFILE  the installer to write
;   PICTURES a folder with the pictures src/page/pictures/make_pictures.py
;            --installer draws: zarnMapInfo.ico, header.bmp, welcome.bmp
;
; A component, checked by default and kept by /S, puts the install folder (where
; mapinfo.exe is, for either architecture) on the system PATH; /NOPATH unchecks
; it. The uninstall key remembers the entry the installer added, and only that
; one is ever removed again: by the uninstaller, or by an upgrade without it.
;
; It remembers there too the extensions' bindings and the file classes that the
; libraries' registration created, and the uninstaller removes those, and only
; while they are as registration left them. It acts only on the installation
; the uninstall key names, and removes only its own files.
;
; It speaks the language of the system's interface when it has that language
; (NSIS chooses it as it starts, with no dialog, so /S asks nothing), else
; English; the uninstaller speaks the one the installation was made in. Our own
; texts are in lang/, one file per language.

Unicode true
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!include MUI2.nsh
!include LogicLib.nsh
!include x64.nsh
!include FileFunc.nsh
!include Sections.nsh
!include WinMessages.nsh

!define PRODUCT "zarnMapInfo"
; The company text the library's own version resource carries.
!define PUBLISHER ">Zarn<"
!define LIBRARY "zarnMapInfo.dll"
!define UNINSTALLER "uninstall.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define ENVIRONMENT_KEY "SYSTEM\CurrentControlSet\Control\Session Manager\Environment"
; The value of the uninstall key that holds the PATH entry the installer added.
!define PATH_ENTRY "PathEntry"
; The values of the uninstall key that remember what registration created: an
; extension's binding (the class it names), a file class's description and its
; DefaultIcon. The name of the extension or class follows.
!define CREATED_BINDING "CreatedBinding "
!define CREATED_CLASS "CreatedClass "
!define CREATED_CLASS_ICON "CreatedClassIcon "
; The extensions and the file classes registration binds them to when they have none.
!define PK3 ".pk3"
!define IWD ".iwd"
!define PK3_CLASS "CODMapFile"
!define IWD_CLASS "COD2MapFile"
!define REG_SZ 1
!define REG_EXPAND_SZ 2
; The longest string NSIS holds, without its terminator.
!define /math PATH_MAX_CHARS ${NSIS_MAX_STRLEN} - 1

Name "${PRODUCT} ${VERSION}"
BrandingText "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
; Chosen in .onInit: the folder of an installed version, else Program Files of
; the system's own architecture. A folder given with /D= takes precedence.
InstallDir ""

; Worded as the library's own version resource words its fields, in one
; English block as there. Windows shows the description when it asks whether
; the installer may make changes.
VIProductVersion "${VERSION}"
VIFileVersion "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "FileDescription" "Map Info Shell Extension Setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright (C) ${PUBLISHER}"

; Ours, the installer's and the uninstaller's alike: the emblem as the icon,
; beside the page titles and at the left of the finish pages.
!define MUI_ICON "${PICTURES}/zarnMapInfo.ico"
!define MUI_UNICON "${PICTURES}/zarnMapInfo.ico"
!define MUI_HEADERIMAGE
!define MUI_HEADERIMAGE_RIGHT
!define MUI_HEADERIMAGE_BITMAP "${PICTURES}/header.bmp"
!define MUI_HEADERIMAGE_UNBITMAP "${PICTURES}/header.bmp"
!define MUI_WELCOMEFINISHPAGE_BITMAP "${PICTURES}/welcome.bmp"
!define MUI_UNWELCOMEFINISHPAGE_BITMAP "${PICTURES}/welcome.bmp"

!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_TITLE "$(ZMI_FINISH_TITLE)"
!define MUI_FINISHPAGE_TEXT "$(ZMI_FINISH_TEXT)"
; Nothing needs the restart at once: it only removes the old file.
!define MUI_FINISHPAGE_REBOOTLATER_DEFAULT
!define MUI_FINISHPAGE_TEXT_REBOOT "$(ZMI_FINISH_TEXT_REBOOT)"
!define MUI_COMPONENTSPAGE_NODESC
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!define MUI_FINISHPAGE_REBOOTLATER_DEFAULT
!insertmacro MUI_UNPAGE_FINISH

; The value of the uninstall key that holds the language the installer spoke.
!define LANGUAGE_ENTRY "InstallerLanguage"

; A language's standard pages and our texts in it. English comes first: NSIS
; falls back to it for a system whose language is none of these.
!macro Language NAME
  !insertmacro MUI_LANGUAGE "${NAME}"
  !include "lang/${NAME}.nsh"
!macroend
!insertmacro Language "English"
!insertmacro Language "German"
!insertmacro Language "French"
!insertmacro Language "Italian"
!insertmacro Language "Spanish"
!insertmacro Language "Polish"
!insertmacro Language "Russian"
!insertmacro Language "PortugueseBR"

; Runs "$SYSDIR\regsvr32.exe ARGS FILE" and leaves its exit code in $0 ("not
; started" if it could not be run). Which regsvr32 that is depends on the file
; system redirection at the time: with it turned off, the 64-bit one.
!macro RunRegsvr32 ARGS FILE
  ClearErrors
  ExecWait '"$SYSDIR\regsvr32.exe" ${ARGS} "${FILE}"' $0
  ${If} ${Errors}
    StrCpy $0 "not started"
  ${EndIf}
!macroend

; Registers one library. A failure ends the installation: it is shown (with /S
; it is not) and the installer's exit code says so. Changes $R8 and $R9, which
; the message's text takes.
!macro Register FILE WIDE
  !if ${WIDE} == 64
    ${DisableX64FSRedirection}
  !endif
  !insertmacro RunRegsvr32 "/s" "${FILE}"
  !if ${WIDE} == 64
    ${EnableX64FSRedirection}
  !endif
  ; Even a failed registration may have created some of them.
  Call RecordCreated
  ${If} $0 != 0
    DetailPrint "regsvr32 ${FILE}: $0"
    StrCpy $R8 ${WIDE}
    StrCpy $R9 "${FILE}"
    MessageBox MB_OK|MB_ICONSTOP "$(ZMI_REGISTER_FAILED)" /SD IDOK
    SetErrorLevel 2
    Abort
  ${EndIf}
!macroend

; Unregisters one library if it is there. A failure is reported, and the rest
; of the removal goes on. Changes $R8 and $R9, as Register does.
!macro Unregister FILE WIDE
  ${If} ${FileExists} "${FILE}"
    !if ${WIDE} == 64
      ${DisableX64FSRedirection}
    !endif
    !insertmacro RunRegsvr32 "/u /s" "${FILE}"
    !if ${WIDE} == 64
      ${EnableX64FSRedirection}
    !endif
    ${If} $0 != 0
      DetailPrint "regsvr32 /u ${FILE}: $0"
      StrCpy $R8 ${WIDE}
      StrCpy $R9 "${FILE}"
      MessageBox MB_OK|MB_ICONEXCLAMATION "$(ZMI_UNREGISTER_FAILED)" /SD IDOK
      SetErrorLevel 2
    ${EndIf}
  ${EndIf}
!macroend

; $0: a library about to be replaced. Explorer may have the installed one loaded:
; then it can be neither overwritten nor deleted, but it can be renamed. The
; program keeps using the renamed file, which is deleted when nothing holds it
; any more (at the next restart of Windows at the latest), and the new file
; takes the name at once.
Function MoveAside
  ; Left over from earlier upgrades; those still held are already due at restart.
  Delete "$0.*.old"
  ${IfNot} ${FileExists} "$0"
    Return
  ${EndIf}
  Delete "$0"
  ${IfNot} ${FileExists} "$0"
    Return
  ${EndIf}
  StrCpy $1 1
  ${While} ${FileExists} "$0.$1.old"
    IntOp $1 $1 + 1
  ${EndWhile}
  ClearErrors
  Rename "$0" "$0.$1.old"
  ${If} ${Errors}
    DetailPrint "$(ZMI_DETAIL_MOVE_ASIDE)"
    MessageBox MB_OK|MB_ICONSTOP "$(ZMI_REPLACE_FAILED)" /SD IDOK
    SetErrorLevel 2
    Abort
  ${EndIf}
  Delete /REBOOTOK "$0.$1.old"
FunctionEnd

!macro PutLibrary FOLDER
  SetOutPath "$INSTDIR\${FOLDER}"
  StrCpy $0 "$INSTDIR\${FOLDER}\${LIBRARY}"
  Call MoveAside
  File "${STAGE}/${FOLDER}/${LIBRARY}"
!macroend

!macro RemoveLibrary FOLDER
  Delete /REBOOTOK "$INSTDIR\${FOLDER}\${LIBRARY}"
  Delete /REBOOTOK "$INSTDIR\${FOLDER}\${LIBRARY}.*.old"
  !insertmacro RemoveFolder "$INSTDIR\${FOLDER}"
!macroend

; The system PATH, as the functions below read and write it.
Var PathValue
; Its registry type: REG_EXPAND_SZ or REG_SZ, kept when it is written back.
Var PathType

; NSIS strings hold NSIS_MAX_STRLEN characters with the terminator. A PATH that
; does not fit is never read, changed and written back cut short: it is left as
; it is, and the log says why.

; Drops one trailing backslash from a folder's name. Changes $R6.
!macro StripBackslash VAR
  StrCpy $R6 ${VAR} 1 -1
  ${IfThen} $R6 == "\" ${|} StrCpy ${VAR} ${VAR} -1 ${|}
!macroend

!macro PathFunctions UN
; Reads the PATH into $PathValue and $PathType. $0 is empty when it has been
; read whole, else the reason why not. Changes $1-$4.
Function ${UN}ReadPath
  StrCpy $PathValue ""
  StrCpy $PathType ${REG_EXPAND_SZ}
  ; HKEY_LOCAL_MACHINE, KEY_READ | KEY_WOW64_64KEY: the key is the same in both
  ; views, the 64-bit one is asked for anyway.
  System::Call 'advapi32::RegOpenKeyExW(p 0x80000002, w "${ENVIRONMENT_KEY}", i 0, i 0x20119, *p .r1) i .r0'
  ${If} $0 != 0
    StrCpy $0 "$(ZMI_PATH_NO_KEY)"
    Return
  ${EndIf}
  System::Call 'advapi32::RegQueryValueExW(p r1, w "Path", p 0, *i .r2, p 0, *i 0 r3) i .r0'
  System::Call 'advapi32::RegCloseKey(p r1)'
  ${If} $0 == 2
    ; None yet: it is made, of the type Windows gives it.
    StrCpy $0 ""
    Return
  ${ElseIf} $0 != 0
    StrCpy $0 "$(ZMI_PATH_UNREADABLE)"
    Return
  ${ElseIf} $2 != ${REG_EXPAND_SZ}
  ${AndIf} $2 != ${REG_SZ}
    StrCpy $0 "$(ZMI_PATH_NOT_STRING)"
    Return
  ${EndIf}
  StrCpy $PathType $2
  ClearErrors
  ReadRegStr $PathValue HKLM "${ENVIRONMENT_KEY}" "Path"
  ; Whole when its length is the size the registry gives, with or without a
  ; terminator; a longer value comes back empty or cut.
  ${IfNot} ${Errors}
    StrLen $4 $PathValue
    IntOp $4 $4 * 2
    IntOp $2 $4 + 2
    ${If} $4 == $3
    ${OrIf} $2 == $3
      StrCpy $0 ""
      Return
    ${EndIf}
  ${EndIf}
  IntOp $3 $3 / 2
  IntOp $3 $3 - 1
  StrCpy $0 "$(ZMI_PATH_TOO_LONG)"
FunctionEnd

; Writes $PathValue back with its type, and tells the running programs that the
; environment changed. A window that does not answer is skipped, and none is
; waited for longer than 5 s.
Function ${UN}WritePath
  ${If} $PathType == ${REG_SZ}
    WriteRegStr HKLM "${ENVIRONMENT_KEY}" "Path" $PathValue
  ${Else}
    WriteRegExpandStr HKLM "${ENVIRONMENT_KEY}" "Path" $PathValue
  ${EndIf}
  ; SMTO_ABORTIFHUNG
  System::Call 'user32::SendMessageTimeoutW(p ${HWND_BROADCAST}, i ${WM_SETTINGCHANGE}, p 0, w "Environment", i 2, i 5000, *p .r0)'
FunctionEnd

; $R0: a folder without a trailing backslash. Gives in $R2 and $R3 where in
; $PathValue the first entry that names it starts and ends (the index of its
; ";" or the length); $R2 is -1 when there is none. Entries are compared as
; Windows compares folder names, in any case and with or without a trailing
; backslash. Changes $R4-$R6.
Function ${UN}FindPathEntry
  StrLen $R5 $PathValue
  StrCpy $R2 0
  ${Do}
    StrCpy $R3 $R2
    ${Do}
      ${IfThen} $R3 >= $R5 ${|} ${ExitDo} ${|}
      StrCpy $R4 $PathValue 1 $R3
      ${IfThen} $R4 == ";" ${|} ${ExitDo} ${|}
      IntOp $R3 $R3 + 1
    ${Loop}
    IntOp $R4 $R3 - $R2
    StrCpy $R4 $PathValue $R4 $R2
    !insertmacro StripBackslash $R4
    ; StrCmp, which LogicLib's == is, ignores case.
    ${IfThen} $R4 == $R0 ${|} Return ${|}
    ${If} $R3 >= $R5
      StrCpy $R2 -1
      Return
    ${EndIf}
    IntOp $R2 $R3 + 1
  ${Loop}
FunctionEnd

; Removes the first entry that names the folder $R0 from $PathValue, with one
; separator: the one after it, or before it when it is the last entry, so that
; every other entry, an empty one too, stays. $R1 is 1 if it was there.
; Changes $R2-$R6.
Function ${UN}RemovePathEntry
  StrCpy $R1 0
  Call ${UN}FindPathEntry
  ${If} $R2 < 0
    Return
  ${EndIf}
  StrCpy $R1 1
  StrLen $R5 $PathValue
  ${If} $R3 < $R5
    IntOp $R3 $R3 + 1
    StrCpy $R4 $PathValue "" $R3
    StrCpy $R6 $PathValue $R2
    StrCpy $PathValue "$R6$R4"
  ${ElseIf} $R2 > 0
    IntOp $R2 $R2 - 1
    StrCpy $PathValue $PathValue $R2
  ${Else}
    StrCpy $PathValue ""
  ${EndIf}
FunctionEnd
!macroend
!insertmacro PathFunctions ""
!insertmacro PathFunctions "un."

; $0: a key of HKEY_CLASSES_ROOT. Gives in $1 the number of its subkeys and in $2
; that of its values, both empty when there is no such key. Changes $3 and $4.
!macro KeyShapeFunction UN
Function ${UN}KeyShape
  StrCpy $1 ""
  StrCpy $2 ""
  ; KEY_READ | KEY_WOW64_64KEY: the view registration writes in.
  System::Call 'advapi32::RegOpenKeyExW(p 0x80000000, w r0, i 0, i 0x20119, *p .r3) i .r4'
  ${If} $4 == 0
    System::Call 'advapi32::RegQueryInfoKeyW(p r3, p 0, p 0, p 0, *i .r1, p 0, p 0, *i .r2, p 0, p 0, p 0, p 0) i .r4'
    System::Call 'advapi32::RegCloseKey(p r3)'
    ${If} $4 != 0
      StrCpy $1 ""
      StrCpy $2 ""
    ${EndIf}
  ${EndIf}
FunctionEnd
!macroend
!insertmacro KeyShapeFunction ""
!insertmacro KeyShapeFunction "un."

; Whether each binding and file class was missing before registration: 1 if it was.
Var Pk3Missing
Var IwdMissing
Var Pk3ClassMissing
Var IwdClassMissing

!macro NoteMissingBinding EXTENSION VAR
  ReadRegStr $0 HKCR "${EXTENSION}" ""
  ${If} $0 == ""
    StrCpy ${VAR} 1
  ${Else}
    StrCpy ${VAR} 0
  ${EndIf}
!macroend

!macro NoteMissingClass CLASS VAR
  StrCpy $0 "${CLASS}"
  Call KeyShape
  ${If} $1 == ""
    StrCpy ${VAR} 1
  ${Else}
    StrCpy ${VAR} 0
  ${EndIf}
!macroend

Function NoteMissing
  !insertmacro NoteMissingBinding "${PK3}" $Pk3Missing
  !insertmacro NoteMissingBinding "${IWD}" $IwdMissing
  !insertmacro NoteMissingClass "${PK3_CLASS}" $Pk3ClassMissing
  !insertmacro NoteMissingClass "${IWD_CLASS}" $IwdClassMissing
FunctionEnd

; An extension is remembered with the class it names, or with nothing when
; registration made only its key, for the handlers below it.
!macro RecordBinding EXTENSION VAR
  ${If} ${VAR} == 1
    StrCpy $0 "${EXTENSION}"
    Call KeyShape
    ${If} $1 != ""
      ReadRegStr $0 HKCR "${EXTENSION}" ""
      WriteRegStr HKLM "${UNINSTALL_KEY}" "${CREATED_BINDING}${EXTENSION}" $0
    ${EndIf}
  ${EndIf}
!macroend

; A class is remembered with what registration left in it that unregistration
; keeps: its description and its DefaultIcon.
!macro RecordClass CLASS VAR
  ${If} ${VAR} == 1
    StrCpy $0 "${CLASS}"
    Call KeyShape
    ${If} $1 != ""
      ReadRegStr $0 HKCR "${CLASS}" ""
      WriteRegStr HKLM "${UNINSTALL_KEY}" "${CREATED_CLASS}${CLASS}" $0
      ReadRegStr $0 HKCR "${CLASS}\DefaultIcon" ""
      WriteRegStr HKLM "${UNINSTALL_KEY}" "${CREATED_CLASS_ICON}${CLASS}" $0
    ${EndIf}
  ${EndIf}
!macroend

; Remembers in the uninstall key what was missing before registration and is
; there now. What an earlier installation remembered stays: an upgrade finds
; it all there already.
Function RecordCreated
  Push $0
  Push $1
  Push $2
  !insertmacro RecordBinding "${PK3}" $Pk3Missing
  !insertmacro RecordBinding "${IWD}" $IwdMissing
  !insertmacro RecordClass "${PK3_CLASS}" $Pk3ClassMissing
  !insertmacro RecordClass "${IWD_CLASS}" $IwdClassMissing
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

; $0: a file class the installation created, $R0 and $R1: the description and
; DefaultIcon remembered of it. $1 is 1 if the class holds those and nothing
; else (what registration added besides, unregistration has taken out again),
; 0 if it holds anything else, empty if it is gone. Changes $2-$6.
Function un.ClassAsCreated
  StrCpy $5 $0
  Call un.KeyShape
  ${If} $1 == ""
    Return
  ${EndIf}
  StrCpy $6 $2
  ${If} $1 != 1
    StrCpy $1 0
    Return
  ${EndIf}
  StrCpy $1 0
  ; Key names ignore case, as StrCmp does.
  EnumRegKey $3 HKCR $5 0
  ${IfThen} $3 != "DefaultIcon" ${|} Return ${|}
  ClearErrors
  ReadRegStr $3 HKCR $5 ""
  ${If} ${Errors}
    ${IfThen} $6 != 0 ${|} Return ${|}
  ${ElseIf} $6 != 1
  ${OrIf} $3 S!= $R0
    Return
  ${EndIf}
  StrCpy $0 "$5\DefaultIcon"
  Call un.KeyShape
  StrCpy $0 $5
  ${If} $1 != 0
    StrCpy $1 0
    Return
  ${EndIf}
  StrCpy $1 0
  ClearErrors
  ReadRegStr $3 HKCR "$5\DefaultIcon" ""
  ${If} ${Errors}
    ${IfThen} $2 != 0 ${|} Return ${|}
  ${ElseIf} $2 != 1
  ${OrIf} $3 S!= $R1
    Return
  ${EndIf}
  StrCpy $1 1
FunctionEnd

; Removes a file class the installation created while it is as registration
; left it; $R7 is set to 1 if it goes. Changes $0-$6, $R0 and $R1.
!macro RemoveCreatedClass CLASS
  ClearErrors
  ReadRegStr $R0 HKLM "${UNINSTALL_KEY}" "${CREATED_CLASS}${CLASS}"
  ${IfNot} ${Errors}
    ReadRegStr $R1 HKLM "${UNINSTALL_KEY}" "${CREATED_CLASS_ICON}${CLASS}"
    StrCpy $0 "${CLASS}"
    Call un.ClassAsCreated
    ${If} $1 == 1
      DeleteRegKey HKCR "${CLASS}\DefaultIcon"
      DeleteRegValue HKCR "${CLASS}" ""
      DeleteRegKey /ifempty HKCR "${CLASS}"
      StrCpy $R7 1
    ${ElseIf} $1 == 0
      DetailPrint "$(ZMI_DETAIL_CLASS_KEPT)"
    ${EndIf}
  ${EndIf}
!macroend

; Removes a binding the installation created while the extension still names
; the class it was bound to. A class of ours that stays, changed by someone,
; keeps it too: whoever changed it relies on it. The extension's key goes if
; nothing else is left in it. $R7 is set to 1 if it goes. Changes $0-$4, $R0
; and $R1.
!macro RemoveCreatedBinding EXTENSION
  ClearErrors
  ReadRegStr $R0 HKLM "${UNINSTALL_KEY}" "${CREATED_BINDING}${EXTENSION}"
  ${IfNot} ${Errors}
    ReadRegStr $R1 HKCR "${EXTENSION}" ""
    ; 1 when the class is one the installation created and it is still there.
    StrCpy $2 0
    ${If} $R0 != ""
      StrCpy $0 $R0
      Call un.KeyShape
      ClearErrors
      ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "${CREATED_CLASS}$R0"
      ${IfNot} ${Errors}
      ${AndIf} $1 != ""
        StrCpy $2 1
      ${EndIf}
    ${EndIf}
    ${If} $R1 != $R0
    ${OrIf} $2 == 1
      StrCpy $0 "${EXTENSION}"
      ${IfThen} $R1 != "" ${|} DetailPrint "$(ZMI_DETAIL_BINDING_KEPT)" ${|}
    ${Else}
      DeleteRegValue HKCR "${EXTENSION}" ""
      ; Only if it has neither subkeys nor values.
      DeleteRegKey /ifempty HKCR "${EXTENSION}"
      StrCpy $R7 1
    ${EndIf}
  ${EndIf}
!macroend

; The classes first: whether a binding goes depends on whether its class stayed.
Function un.RemoveCreated
  StrCpy $R7 0
  !insertmacro RemoveCreatedClass "${PK3_CLASS}"
  !insertmacro RemoveCreatedClass "${IWD_CLASS}"
  !insertmacro RemoveCreatedBinding "${PK3}"
  !insertmacro RemoveCreatedBinding "${IWD}"
  ${If} $R7 != 0
    ; SHCNE_ASSOCCHANGED: Explorer drops the types it knew.
    System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
  ${EndIf}
FunctionEnd

; Removes a folder of the installation if nothing is left in it, or, when what
; is left is due to go at the next restart, then; Windows removes a folder at
; the restart only if it is empty then.
!macro RemoveFolder FOLDER
  RMDir "${FOLDER}"
  ${If} ${FileExists} "${FOLDER}\*.*"
  ${AndIf} ${RebootFlag}
    RMDir /REBOOTOK "${FOLDER}"
  ${EndIf}
!macroend

; The README's pages, in docs\ beside it; the uninstaller removes them by name,
; as it does every file, so that a file of the user's there stays.
!macro InstallDoc NAME
  File "${STAGE}/docs/${NAME}"
!macroend
!macro RemoveDoc NAME
  Delete "$INSTDIR\docs\${NAME}"
!macroend

Section "zarnMapInfo" SecMain
  SectionIn RO
  SetOutPath "$INSTDIR"
  ${If} ${RunningX64}
    File "/oname=mapinfo.exe" "${STAGE}/x64/mapinfo.exe"
    !insertmacro PutLibrary "x64"
  ${Else}
    File "/oname=mapinfo.exe" "${STAGE}/x86/mapinfo.exe"
  ${EndIf}
  !insertmacro PutLibrary "x86"
  SetOutPath "$INSTDIR\docs"
  !define Doc "!insertmacro InstallDoc"
  !include "${STAGE}/docs.nsh"
  !undef Doc
  SetOutPath "$INSTDIR"
  File "${STAGE}/README.txt"
  File "${STAGE}/LICENSE.txt"

  ; The uninstaller and its entry come before registration, so that whatever
  ; happens there can be removed again.
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "${LANGUAGE_ENTRY}" $LANGUAGE
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  ; The uninstaller wears the emblem on either kind of Windows, and is there as
  ; long as the entry is.
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${UNINSTALLER},0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0

  Call NoteMissing
  ${If} ${RunningX64}
    !insertmacro Register "$INSTDIR\x64\${LIBRARY}" 64
  ${EndIf}
  !insertmacro Register "$INSTDIR\x86\${LIBRARY}" 32
SectionEnd

Section "$(ZMI_SECTION_PATH)" SecPath
  ; What it does is done below, checked or not: unchecked on an upgrade, it
  ; removes the entry an earlier installation added.
SectionEnd

Section "-PATH"
  Call ReadPath
  ${If} $0 != ""
    DetailPrint "$(ZMI_PATH_LEFT)"
    Return
  ${EndIf}
  StrCpy $R7 0
  ; The entry an earlier installation added: removed unless it is the one wanted now.
  ReadRegStr $R0 HKLM "${UNINSTALL_KEY}" "${PATH_ENTRY}"
  ${If} $R0 != ""
    !insertmacro StripBackslash $R0
    StrCpy $R8 $INSTDIR
    !insertmacro StripBackslash $R8
    ${If} ${SectionIsSelected} ${SecPath}
    ${AndIf} $R0 == $R8
      ; Kept, or put back if it has gone.
    ${Else}
      Call RemovePathEntry
      IntOp $R7 $R7 | $R1
      DeleteRegValue HKLM "${UNINSTALL_KEY}" "${PATH_ENTRY}"
    ${EndIf}
  ${EndIf}
  ${If} ${SectionIsSelected} ${SecPath}
    StrCpy $R0 $INSTDIR
    !insertmacro StripBackslash $R0
    Call FindPathEntry
    ${If} $R2 < 0
      ; Appended, after a last empty entry if the PATH ends with ";", so that
      ; the end is as it was.
      StrLen $R4 $PathValue
      StrLen $R5 $INSTDIR
      IntOp $R4 $R4 + $R5
      IntOp $R4 $R4 + 1
      ${If} $R4 > ${PATH_MAX_CHARS}
        DetailPrint "$(ZMI_PATH_LEFT_TOO_LONG)"
        ${IfThen} $R7 != 0 ${|} Call WritePath ${|}
        Return
      ${EndIf}
      StrCpy $R6 $PathValue 1 -1
      ${If} $PathValue == ""
        StrCpy $PathValue $INSTDIR
      ${ElseIf} $R6 == ";"
        StrCpy $PathValue "$PathValue$INSTDIR;"
      ${Else}
        StrCpy $PathValue "$PathValue;$INSTDIR"
      ${EndIf}
      StrCpy $R7 1
      WriteRegStr HKLM "${UNINSTALL_KEY}" "${PATH_ENTRY}" $INSTDIR
    ${EndIf}
    ; An entry that names the folder and that the installer did not add is
    ; someone else's, and stays when it is uninstalled.
  ${EndIf}
  ${If} $R7 != 0
    Call WritePath
  ${EndIf}
SectionEnd

Function .onInit
  ${If} ${RunningX64}
    SetRegView 64
  ${EndIf}
  ${If} $INSTDIR == ""
    ReadRegStr $INSTDIR HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${EndIf}
  ${If} $INSTDIR == ""
    ${If} ${RunningX64}
      StrCpy $INSTDIR "$PROGRAMFILES64\${PRODUCT}"
    ${Else}
      StrCpy $INSTDIR "$PROGRAMFILES\${PRODUCT}"
    ${EndIf}
  ${EndIf}
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/NOPATH" $R1
  ${IfNot} ${Errors}
    !insertmacro UnselectSection ${SecPath}
  ${EndIf}
FunctionEnd

Function un.onInit
  ${If} ${RunningX64}
    SetRegView 64
  ${EndIf}
  ; Without the entry (a damaged installation), the system's language as for
  ; the installer.
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "${LANGUAGE_ENTRY}"
  ${IfThen} $0 != "" ${|} StrCpy $LANGUAGE $0 ${|}

  ; Only the installation the entry names is removed, whatever folder this copy
  ; of the uninstaller is in or was told.
  Call un.FolderAskedFor
  ReadRegStr $R1 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  !insertmacro StripBackslash $R1
  ${If} $R1 == ""
    MessageBox MB_OK|MB_ICONSTOP "$(ZMI_NOT_INSTALLED)" /SD IDOK
    SetErrorLevel 2
    Quit
  ${ElseIf} $INSTDIR != $R1
    MessageBox MB_OK|MB_ICONSTOP "$(ZMI_NOT_THE_INSTALLATION)" /SD IDOK
    SetErrorLevel 2
    Quit
  ${EndIf}
FunctionEnd

; Sets $INSTDIR to the folder the command line names with "_?=", which NSIS
; takes only unquoted and last: quoted ("_?=C:\Program Files\...", as scripts
; and launchers quote an argument with spaces) it starts a copy of itself told
; its own folder, and the copy's parameters keep the quoted one. Without it,
; the folder NSIS gave. Quotes around the folder and a trailing backslash are
; dropped. Changes $R0 and $R2-$R6.
Function un.FolderAskedFor
  ${GetParameters} $R0
  StrLen $R2 $R0
  IntOp $R3 $R2 - 3
  StrCpy $R5 $INSTDIR
  ${DoWhile} $R3 >= 0
    StrCpy $R4 $R0 3 $R3
    ${If} $R4 == "_?="
      IntOp $R4 $R3 + 3
      StrCpy $R5 $R0 "" $R4
      ${If} $R3 > 0
        IntOp $R4 $R3 - 1
        StrCpy $R4 $R0 1 $R4
        ; The whole argument quoted: the folder ends at its closing quote.
        ${If} $R4 == `"`
          StrCpy $R5 `"$R5`
        ${EndIf}
      ${EndIf}
      ${ExitDo}
    ${EndIf}
    IntOp $R3 $R3 - 1
  ${Loop}
  StrCpy $R4 $R5 1
  ${If} $R4 == `"`
    StrCpy $R5 $R5 "" 1
    StrLen $R2 $R5
    StrCpy $R3 0
    ${DoWhile} $R3 < $R2
      StrCpy $R4 $R5 1 $R3
      ${If} $R4 == `"`
        ${ExitDo}
      ${EndIf}
      IntOp $R3 $R3 + 1
    ${Loop}
    StrCpy $R5 $R5 $R3
  ${EndIf}
  !insertmacro StripBackslash $R5
  StrCpy $INSTDIR $R5
FunctionEnd

Section "Uninstall"
  ${If} ${RunningX64}
    SetRegView 64
    !insertmacro Unregister "$INSTDIR\x64\${LIBRARY}" 64
  ${EndIf}
  !insertmacro Unregister "$INSTDIR\x86\${LIBRARY}" 32
  ; Unregistration leaves the file classes and their bindings.
  Call un.RemoveCreated

  ; A library still loaded somewhere goes at the next restart, with its folder.
  !insertmacro RemoveLibrary "x64"
  !insertmacro RemoveLibrary "x86"
  Delete /REBOOTOK "$INSTDIR\mapinfo.exe"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\LICENSE.txt"
  !define Doc "!insertmacro RemoveDoc"
  !include "${STAGE}/docs.nsh"
  !undef Doc
  !insertmacro RemoveFolder "$INSTDIR\docs"
  Delete "$INSTDIR\${UNINSTALLER}"
  !insertmacro RemoveFolder "$INSTDIR"

  ; Only the entry the installer added leaves the PATH.
  ReadRegStr $R0 HKLM "${UNINSTALL_KEY}" "${PATH_ENTRY}"
  ${If} $R0 != ""
    Call un.ReadPath
    ${If} $0 != ""
      DetailPrint "$(ZMI_PATH_LEFT_ENTRY)"
    ${Else}
      !insertmacro StripBackslash $R0
      Call un.RemovePathEntry
      ${If} $R1 == 1
        Call un.WritePath
      ${EndIf}
    ${EndIf}
  ${EndIf}
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
