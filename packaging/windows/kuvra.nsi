; The Windows installer of Kuvra: a per-user install without administrator rights.
;   makensis -INPUTCHARSET UTF8 -DSTAGE=FOLDER -DLISTS=FOLDER -DICON=ICO -DOUTFILE=SETUP.EXE kuvra.nsi
; (the target kuvra_installer of the Windows build, packaging/CMakeLists.txt, runs it). STAGE is
; the portable folder as `cmake --install` lays it out (the ZIP's contents); LISTS holds
; uninstall.nsh, which names each of its files and folders, and info.nsh, its size
; (make_installer_lists.cmake), so that the uninstaller removes exactly those and nothing the
; program wrote beside them: the records stay.
;
; Where:  %LOCALAPPDATA%\Programs\Kuvra, the user's own programs folder, writable by the user,
;         so the program keeps its records beside itself as the portable copy does.
; What:   a Start-menu shortcut, an uninstall entry under HKCU, and (a section the user may
;         untick) the start at sign-in, the value "Kuvra" of HKCU\...\CurrentVersion\Run.
; Silent: Kuvra-1.00-win64-setup.exe /S    and    Uninstall.exe /S
;         Kuvra-1.00-win64-setup.exe /S /NOSIGNIN   without the start at sign-in (an earlier
;         install's entry goes)
; 64-bit, as the program is: it also runs where only 64-bit programs can (Debian's wine64 alone).
Target amd64-unicode
ManifestDPIAware true
ManifestSupportedOS all
RequestExecutionLevel user
SetCompressor /SOLID lzma

!ifndef STAGE | LISTS | ICON | OUTFILE
  !error "STAGE, LISTS, ICON and OUTFILE must be defined (-DSTAGE=... -DLISTS=... -DICON=... -DOUTFILE=...)"
!endif
!include "${LISTS}/info.nsh"

!define PRODUCT "Kuvra"
!define VERSION "1.00"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Kuvra"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Kuvra"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "1.0.0.0"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT} ${VERSION} Setup"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "CompanyName" "Kuvra developers"
VIAddVersionKey /LANG=0 "LegalCopyright" "MIT licence; Qt under the LGPL-3"

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "Sections.nsh"
!include "FileFunc.nsh"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\Kuvra.exe"
!define MUI_FINISHPAGE_SHOWREADME
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED
!define MUI_FINISHPAGE_SHOWREADME_FUNCTION ShowReadme

!insertmacro MUI_PAGE_LICENSE "${STAGE}/LICENSE"
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

; The installer speaks the system's language: Japanese on a Japanese Windows, English elsewhere
; (the first one named is the one for a language it does not have).
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Japanese"

LangString SEC_PROGRAM ${LANG_JAPANESE} "Kuvra (プログラム)"
LangString SEC_PROGRAM ${LANG_ENGLISH} "Kuvra (the program)"
LangString SEC_SIGNIN ${LANG_JAPANESE} "サインイン時に起動"
LangString SEC_SIGNIN ${LANG_ENGLISH} "Start at sign-in"
LangString RUNNING ${LANG_JAPANESE} "Kuvra が動いています。Kuvra を終了してから「再試行」を押してください。"
LangString RUNNING ${LANG_ENGLISH} "Kuvra is running. End Kuvra, then press Retry."

; A program that runs holds Kuvra.exe open: asked to end it first, as Windows' own uninstall
; would otherwise leave the program half removed. A silent run does not wait: it fails.
!macro KuvraMustNotRun UN
Function ${UN}KuvraMustNotRun
  retry:
    ClearErrors
    ${If} ${FileExists} "$INSTDIR\Kuvra.exe"
      FileOpen $0 "$INSTDIR\Kuvra.exe" a
      ${If} ${Errors}
        MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(RUNNING)" /SD IDCANCEL IDRETRY retry
        SetErrorLevel 2
        Quit
      ${EndIf}
      FileClose $0
    ${EndIf}
FunctionEnd
!macroend
!insertmacro KuvraMustNotRun ""
!insertmacro KuvraMustNotRun "un."

Function ShowReadme
  ${If} $LANGUAGE == ${LANG_JAPANESE}
    ExecShell "open" "$INSTDIR\README.ja.txt"
  ${Else}
    ExecShell "open" "$INSTDIR\README.txt"
  ${EndIf}
FunctionEnd

Section "$(SEC_PROGRAM)" SecProgram
  SectionIn RO
  Call KuvraMustNotRun
  SetOutPath "$INSTDIR"
  File /r "${STAGE}/*"
  WriteUninstaller "$INSTDIR\Uninstall.exe"
  SetShellVarContext current
  CreateShortCut "$SMPROGRAMS\Kuvra.lnk" "$INSTDIR\Kuvra.exe" "" "$INSTDIR\Kuvra.exe" 0 \
    SW_SHOWNORMAL "" "Kuvra"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Kuvra developers"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Kuvra.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
SectionEnd

; The start at sign-in: on by default, also in a silent install. Unticked, an earlier install's
; entry goes, so that installing again is one way to turn it off.
Section "$(SEC_SIGNIN)" SecSignIn
  WriteRegStr HKCU "${RUN_KEY}" "Kuvra" '"$INSTDIR\Kuvra.exe"'
SectionEnd

; /NOSIGNIN unticks the start at sign-in, for a silent install.
Function .onInit
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/NOSIGNIN" $R1
  ${IfNot} ${Errors}
    !insertmacro UnselectSection ${SecSignIn}
  ${EndIf}
FunctionEnd

Function .onInstSuccess
  ${IfNot} ${SectionIsSelected} ${SecSignIn}
    DeleteRegValue HKCU "${RUN_KEY}" "Kuvra"
  ${EndIf}
FunctionEnd

Section "Uninstall"
  Call un.KuvraMustNotRun
  DeleteRegValue HKCU "${RUN_KEY}" "Kuvra"
  ; Windows' own switch for the entry (Settings > Apps > Startup, Task Manager) goes with it.
  DeleteRegValue HKCU "Software\Microsoft\Windows\CurrentVersion\Explorer\StartupApproved\Run" "Kuvra"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  SetShellVarContext current
  Delete "$SMPROGRAMS\Kuvra.lnk"
  ; The program's own files by name; Kuvra.log, Kuvra.html, Kuvra.swp and Kuvra.log.bak are
  ; the user's records and stay, and with them the folder.
  !include "${LISTS}/uninstall.nsh"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
SectionEnd
