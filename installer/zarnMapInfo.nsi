; The zarnMapInfo installer. On 64-bit Windows it installs the 64-bit library for
; Explorer and the 32-bit one for 32-bit programs' file dialogs, on 32-bit Windows
; the 32-bit one; each is registered with the regsvr32 of its own architecture.
;
; Built by scripts/release, which passes:
;   VERSION  the project's version (from the configured build)
;   STAGE    a folder with x64\ and x86\ (zarnMapInfo.dll, mapinfo.exe), README.txt, LICENSE.txt
;   OUTFILE  the installer to write

Unicode true
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!include MUI2.nsh
!include LogicLib.nsh
!include x64.nsh
!include FileFunc.nsh

!define PRODUCT "zarnMapInfo"
; The company text the library's own version resource carries.
!define PUBLISHER ">Zarn<"
!define LIBRARY "zarnMapInfo.dll"
!define UNINSTALLER "uninstall.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"

Name "${PRODUCT} ${VERSION}"
BrandingText "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
; Chosen in .onInit: the folder of an installed version, else Program Files of
; the system's own architecture. A folder given with /D= takes precedence.
InstallDir ""

VIProductVersion "${VERSION}"
VIFileVersion "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright (c) 2026 Zarn"

!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_TITLE "${PRODUCT} is installed"
!define MUI_FINISHPAGE_TEXT "Map archives (.pk3, .iwd) now have a MapInfo page in their Properties.$\r$\n$\r$\nExplorer windows that are already open show the page once they are reopened."
; Nothing needs the restart at once: it only removes the old file.
!define MUI_FINISHPAGE_REBOOTLATER_DEFAULT
!define MUI_FINISHPAGE_TEXT_REBOOT "Explorer windows that are already open show the MapInfo page once they are reopened. The previous version is still in use; its file is removed when Windows restarts."
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!define MUI_FINISHPAGE_REBOOTLATER_DEFAULT
!insertmacro MUI_UNPAGE_FINISH

!insertmacro MUI_LANGUAGE "English"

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
; it is not) and the installer's exit code says so.
!macro Register FILE WIDE
  !if ${WIDE} == 64
    ${DisableX64FSRedirection}
  !endif
  !insertmacro RunRegsvr32 "/s" "${FILE}"
  !if ${WIDE} == 64
    ${EnableX64FSRedirection}
  !endif
  ${If} $0 != 0
    DetailPrint "regsvr32 ${FILE}: $0"
    MessageBox MB_OK|MB_ICONSTOP "The ${WIDE}-bit library could not be registered (regsvr32: $0):$\r$\n${FILE}" /SD IDOK
    SetErrorLevel 2
    Abort
  ${EndIf}
!macroend

; Unregisters one library if it is there. A failure is reported, and the rest
; of the removal goes on.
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
      MessageBox MB_OK|MB_ICONEXCLAMATION "The ${WIDE}-bit library could not be unregistered (regsvr32: $0):$\r$\n${FILE}" /SD IDOK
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
    DetailPrint "cannot move aside $0"
    MessageBox MB_OK|MB_ICONSTOP "The installed library cannot be replaced:$\r$\n$0" /SD IDOK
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
  RMDir /REBOOTOK "$INSTDIR\${FOLDER}"
!macroend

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
FunctionEnd

Section "zarnMapInfo"
  SetOutPath "$INSTDIR"
  ${If} ${RunningX64}
    File "/oname=mapinfo.exe" "${STAGE}/x64/mapinfo.exe"
    !insertmacro PutLibrary "x64"
  ${Else}
    File "/oname=mapinfo.exe" "${STAGE}/x86/mapinfo.exe"
  ${EndIf}
  !insertmacro PutLibrary "x86"
  SetOutPath "$INSTDIR"
  File "${STAGE}/README.txt"
  File "${STAGE}/LICENSE.txt"

  ; The uninstaller and its entry come before registration, so that whatever
  ; happens there can be removed again.
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0

  ${If} ${RunningX64}
    !insertmacro Register "$INSTDIR\x64\${LIBRARY}" 64
  ${EndIf}
  !insertmacro Register "$INSTDIR\x86\${LIBRARY}" 32
SectionEnd

Section "Uninstall"
  ${If} ${RunningX64}
    SetRegView 64
    !insertmacro Unregister "$INSTDIR\x64\${LIBRARY}" 64
  ${EndIf}
  !insertmacro Unregister "$INSTDIR\x86\${LIBRARY}" 32

  ; A library still loaded somewhere goes at the next restart, with its folder.
  !insertmacro RemoveLibrary "x64"
  !insertmacro RemoveLibrary "x86"
  Delete /REBOOTOK "$INSTDIR\mapinfo.exe"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\${UNINSTALLER}"
  RMDir /REBOOTOK "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
