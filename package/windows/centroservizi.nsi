; The Windows installer of centroservizi and dezovudezura (NSIS), packed by
; scripts/build-windows.sh from the tree it stages:
;   makensis -DVERSION=<version> -DSTAGE=<stage folder> -DOUTFILE=<setup.exe> centroservizi.nsi
; The programs go under Program Files, for every user of the machine; each
; user's INI file and data go to %APPDATA%\centroservizi, made by the program
; on its first start, and stay when the programs are removed.
Unicode true
SetCompressor /SOLID lzma
!include "MUI2.nsh"

!ifndef VERSION
  !error "VERSION is not set"
!endif
!ifndef STAGE
  !error "STAGE is not set"
!endif
!ifndef OUTFILE
  !define OUTFILE "centroservizi-setup-${VERSION}.exe"
!endif

!define PRODUCT "centroservizi"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"

Name "centroservizi ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
InstallDirRegKey HKLM "Software\${PRODUCT}" "InstallDir"
RequestExecutionLevel admin
BrandingText "centroservizi ${VERSION}"

VIProductVersion "${VERSION}.0.0"
VIAddVersionKey /LANG=1040 "ProductName" "centroservizi"
VIAddVersionKey /LANG=1040 "FileDescription" "Installazione di centroservizi"
VIAddVersionKey /LANG=1040 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1040 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1040 "LegalCopyright" "centroservizi"

!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\bin\centroservizi.exe"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Italian"

Function .onInit
  SetRegView 64
FunctionEnd
Function un.onInit
  SetRegView 64
FunctionEnd

Section "centroservizi" SecMain
  SectionIn RO
  SetShellVarContext all
  ; What an earlier version left is replaced whole: a DLL or plugin it had
  ; and this one has not would be loaded by mistake.
  RMDir /r "$INSTDIR\bin"
  RMDir /r "$INSTDIR\plugins"
  RMDir /r "$INSTDIR\translations"
  RMDir /r "$INSTDIR\share"
  SetOutPath "$INSTDIR"
  File /r "${STAGE}\*.*"

  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKLM "Software\${PRODUCT}" "InstallDir" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "centroservizi"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "centroservizi"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\bin\centroservizi.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1

  ; The Start menu, for every user.
  CreateDirectory "$SMPROGRAMS\centroservizi"
  CreateShortcut "$SMPROGRAMS\centroservizi\centroservizi.lnk" "$INSTDIR\bin\centroservizi.exe" "" \
    "$INSTDIR\bin\centroservizi.exe" 0 SW_SHOWNORMAL "" "Assistenza tecnica sui misuratori fiscali"
  CreateShortcut "$SMPROGRAMS\centroservizi\dezovudezura.lnk" "$INSTDIR\bin\dezovudezura.exe" "" \
    "$INSTDIR\bin\dezovudezura.exe" 0 SW_SHOWNORMAL "" "Verifica e ricostruisce le tabelle danneggiate"
  CreateShortcut "$SMPROGRAMS\centroservizi\Disinstalla centroservizi.lnk" "$INSTDIR\uninstall.exe"
SectionEnd

Section "Uninstall"
  SetShellVarContext all
  Delete "$SMPROGRAMS\centroservizi\centroservizi.lnk"
  Delete "$SMPROGRAMS\centroservizi\dezovudezura.lnk"
  Delete "$SMPROGRAMS\centroservizi\Disinstalla centroservizi.lnk"
  RMDir "$SMPROGRAMS\centroservizi"
  ; Only what the installer put there; the users' data lie elsewhere.
  RMDir /r "$INSTDIR\bin"
  RMDir /r "$INSTDIR\plugins"
  RMDir /r "$INSTDIR\translations"
  RMDir /r "$INSTDIR\share"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  DeleteRegKey HKLM "Software\${PRODUCT}"
SectionEnd
