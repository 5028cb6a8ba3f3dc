; The update setup of the companion programs: puts zx_agent.exe, zx_excel.dll and update.exe into
; the main program's folder, also while they run, writes the agent's autostart value and the
; uninstaller zx_uninstall.exe. Built by scripts/make-setup.sh:
;
;   makensis -INPUTCHARSET UTF8 -DVERSION=1.0.0 -DPROGRAMS=<folder of the three> -DOUTFILE=<setup>
;            [-DSIGN_UNINSTALLER=<a command that signs the file it is given in place>] zx_setup.nsi
;
; setup.exe [/S] [/D=DIR]     /S: no window, no box; /D: the folder (otherwise the parent of the
;                             "Updates" folder it runs from, beside Zavrometix.exe, or
;                             "<Program Files (32-bit)>\Zavrometix")
; zx_uninstall.exe /S _?=DIR  closes the agent, removes the value and the programs; returns when done
;
; Exit codes: 0 done; 2 cancelled or failed by the installer engine; 3 a program could not be
; replaced, and all three are the ones the folder had before.

Unicode true
SetCompressor /SOLID lzma
; No build time reaches the setup, so that two builds of one tree give the same bytes.
SetDateSave off
RequestExecutionLevel admin
ManifestDPIAware true
ManifestSupportedOS all
AllowSkipFiles off

!include LogicLib.nsh
!include FileFunc.nsh
!include MUI2.nsh

!ifndef VERSION
  !error "VERSION must be defined"
!endif
!ifndef PROGRAMS
  !error "PROGRAMS, the folder of the programs, must be defined"
!endif
!ifndef OUTFILE
  !error "OUTFILE must be defined"
!endif

; The uninstaller is signed as it is built, and the setup writes it out unchanged. Signed after
; the build instead, a setup would hand its uninstaller its own (signed) program header, with a
; signature entry that points past the uninstaller's end.
!ifdef SIGN_UNINSTALLER
  !uninstfinalize '"${SIGN_UNINSTALLER}" "%1"' = 0
!endif

!define MAIN_PROGRAM "Zavrometix.exe"
!define AGENT "zx_agent.exe"
!define PLUGIN "zx_excel.dll"
!define UPDATER "update.exe"
!define UNINSTALLER "zx_uninstall.exe"
!define AGENT_WINDOW_CLASS "TForm1"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define AUTOSTART_VALUE "Zavrometix Agent"
!define CLOSE_WAIT_MS 60000
!define SYNCHRONIZE 0x00100000
!define PROCESS_QUERY_LIMITED_INFORMATION 0x1000
!define TH32CS_SNAPPROCESS 2
!define PROCESSENTRY32W_SIZE 556
!define EXIT_NOT_REPLACED 3

Name "Zavrometix"
Caption "Zavrometix – doprovodné programy ${VERSION}"
UninstallCaption "Zavrometix – odebrání doprovodných programů"
OutFile "${OUTFILE}"
ShowInstDetails show
ShowUninstDetails show
; Run by update.exe, the setup shows its progress and closes itself: nobody waits at a button.
AutoCloseWindow true
BrandingText "Zavrometix ${VERSION}"

!define MUI_ICON "${NSISDIR}\Contrib\Graphics\Icons\modern-install.ico"
!define MUI_UNICON "${NSISDIR}\Contrib\Graphics\Icons\modern-uninstall.ico"
!define MUI_INSTFILESPAGE_FINISHHEADER_TEXT "Hotovo"
!define MUI_INSTFILESPAGE_FINISHHEADER_SUBTEXT "Doprovodné programy Zavrometix jsou nainstalovány."
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Czech"

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=${LANG_CZECH} "ProductName" "Zavrometix"
VIAddVersionKey /LANG=${LANG_CZECH} "FileDescription" "Zavrometix – doprovodné programy (instalace)"
VIAddVersionKey /LANG=${LANG_CZECH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_CZECH} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_CZECH} "LegalCopyright" "Zavrometix"

Var AgentPath      ; the agent's full path, as Windows reports a process's program file
Var ClosingStarted ; GetTickCount when the agent was asked to close
Var Failed         ; the program that could not be replaced, or empty
Var OldAgent       ; where each old program was moved aside, or empty
Var OldPlugin
Var OldUpdater
Var NewAgent       ; 1 once the new program is in place
Var NewPlugin
Var NewUpdater

; ---------------------------------------------------------------------------------------------
; Closing the agent of the folder. Its window goes at once, its process may live on to the end of
; its reminder check: the process is found by its program file and awaited, a minute at most.

!macro AgentFunctions un
; The program file of process $0, in $1 (empty when the system does not say).
Function ${un}ImageOfProcess
  StrCpy $1 ""
  System::Call 'kernel32::OpenProcess(i ${PROCESS_QUERY_LIMITED_INFORMATION}, i 0, i r0) p .r2'
  ${If} $2 P<> 0
    System::Call 'kernel32::QueryFullProcessImageNameW(p r2, i 0, w .r1, *i ${NSIS_MAX_STRLEN})'
    System::Call 'kernel32::CloseHandle(p r2)'
  ${EndIf}
FunctionEnd

; Asks every agent of the folder to close: WM_CLOSE to each of its windows of the agent's class.
Function ${un}AskAgentToClose
  System::Call 'kernel32::GetTickCount() i .s'
  Pop $ClosingStarted
  StrCpy $3 0
  ${Do}
    System::Call 'user32::FindWindowExW(p 0, p r3, w "${AGENT_WINDOW_CLASS}", p 0) p .r3'
    ${If} $3 P= 0
      ${Break}
    ${EndIf}
    System::Call 'user32::GetWindowThreadProcessId(p r3, *i .r0)'
    Call ${un}ImageOfProcess
    ${If} $1 == $AgentPath
      System::Call 'user32::PostMessageW(p r3, i ${WM_CLOSE}, p 0, p 0)'
    ${EndIf}
  ${Loop}
FunctionEnd

; Waits for every process of the agent's program file to end, until a minute after the request.
Function ${un}WaitForAgent
  System::Call 'kernel32::CreateToolhelp32Snapshot(i ${TH32CS_SNAPPROCESS}, i 0) p .r4'
  ${If} $4 P= -1
    Return
  ${EndIf}
  System::Alloc ${PROCESSENTRY32W_SIZE}
  Pop $5
  System::Call '*$5(i ${PROCESSENTRY32W_SIZE})'
  System::Call 'kernel32::Process32FirstW(p r4, p r5) i .r6'
  ${DoWhile} $6 <> 0
    System::Call '*$5(i, i, i .r0)'
    Call ${un}ImageOfProcess
    ${If} $1 == $AgentPath
      System::Call 'kernel32::GetTickCount() i .r7'
      IntOp $7 $7 - $ClosingStarted
      IntOp $7 ${CLOSE_WAIT_MS} - $7
      ${If} $7 > 0
        System::Call 'kernel32::OpenProcess(i ${SYNCHRONIZE}, i 0, i r0) p .r2'
        ${If} $2 P<> 0
          DetailPrint "Čekám na ukončení agenta…"
          System::Call 'kernel32::WaitForSingleObject(p r2, i r7)'
          System::Call 'kernel32::CloseHandle(p r2)'
        ${EndIf}
      ${EndIf}
    ${EndIf}
    System::Call 'kernel32::Process32NextW(p r4, p r5) i .r6'
  ${Loop}
  System::Free $5
  System::Call 'kernel32::CloseHandle(p r4)'
FunctionEnd

Function ${un}CloseAgent
  ; The path as Windows gives it for a process: full, the folder by its long name (a /D= given in
  ; short names would otherwise reach the autostart value as such).
  System::Call 'kernel32::GetFullPathNameW(w "$INSTDIR", i ${NSIS_MAX_STRLEN}, w .r1, p 0)'
  System::Call 'kernel32::GetLongPathNameW(w r1, w .r2, i ${NSIS_MAX_STRLEN}) i .r3'
  ${If} $3 <> 0
    StrCpy $1 $2
  ${EndIf}
  StrCpy $AgentPath "$1\${AGENT}"
  Call ${un}AskAgentToClose
  Call ${un}WaitForAgent
FunctionEnd
!macroend
!insertmacro AgentFunctions ""
!insertmacro AgentFunctions "un."

; ---------------------------------------------------------------------------------------------
; Where to install: /D, else the main program's folder when the setup runs from its Updates
; folder, else "Zavrometix" under the 32-bit programs' folder.

Function .onInit
  ${If} $INSTDIR != ""
    Return
  ${EndIf}
  ${GetFileName} $EXEDIR $0
  ${GetParent} $EXEDIR $1
  ; A main program that Windows virtualises keeps its downloads in the user's VirtualStore: the
  ; folder it sees is the one under the system drive.
  StrLen $2 "$LOCALAPPDATA\VirtualStore\"
  StrCpy $3 $1 $2
  ${If} $3 == "$LOCALAPPDATA\VirtualStore\"
    StrCpy $3 $1 "" $2
    StrCpy $4 $WINDIR 2
    StrCpy $1 "$4\$3"
  ${EndIf}
  ${If} $0 == "Updates"
  ${AndIf} ${FileExists} "$1\${MAIN_PROGRAM}"
  ${AndIfNot} ${FileExists} "$1\${MAIN_PROGRAM}\*.*"
    StrCpy $INSTDIR $1
  ${Else}
    StrCpy $INSTDIR "$PROGRAMFILES32\Zavrometix"
  ${EndIf}
FunctionEnd

; ---------------------------------------------------------------------------------------------
; Replacing the programs: a running program cannot be written or deleted, but it can be renamed.
; Each old program is moved aside under a free name in its folder, the new one is copied in, and
; the old copy deleted now or, while it still runs, at the next restart. A program that cannot be
; replaced puts every old one back.

; Moves $INSTDIR\NAME aside into VAR; a failure names NAME in $Failed.
!macro MoveAside NAME VAR
  StrCpy ${VAR} ""
  ${If} $Failed == ""
  ${AndIf} ${FileExists} "$INSTDIR\${NAME}"
    StrCpy $0 0
    ${Do}
      StrCpy ${VAR} "$INSTDIR\${NAME}.old$0"
      Delete ${VAR}
      ${IfNot} ${FileExists} ${VAR}
        ${Break}
      ${EndIf}
      IntOp $0 $0 + 1
    ${LoopUntil} $0 > 99
    ClearErrors
    Rename "$INSTDIR\${NAME}" ${VAR}
    ${If} ${Errors}
      StrCpy ${VAR} ""
      StrCpy $Failed "${NAME}"
    ${EndIf}
  ${EndIf}
!macroend

; Copies the new NAME from the setup's temporary folder into place; FLAG is 1 when it is there.
!macro PutNew NAME FLAG
  StrCpy ${FLAG} ""
  ${If} $Failed == ""
    System::Call 'kernel32::CopyFileW(w "$PLUGINSDIR\${NAME}", w "$INSTDIR\${NAME}", i 1) i .r0'
    ${If} $0 <> 0
      StrCpy ${FLAG} 1
    ${Else}
      StrCpy $Failed "${NAME}"
    ${EndIf}
  ${EndIf}
!macroend

; Undoes one program's replacement.
!macro PutBack NAME OLD NEW
  ${If} ${NEW} == 1
    Delete "$INSTDIR\${NAME}"
  ${EndIf}
  ${If} ${OLD} != ""
    Rename ${OLD} "$INSTDIR\${NAME}"
  ${EndIf}
!macroend

!macro DeleteOld OLD
  ${If} ${OLD} != ""
    Delete /REBOOTOK ${OLD}
  ${EndIf}
!macroend

Section
  SetOutPath $INSTDIR
  DetailPrint "Ukončuji agenta Zavrometix…"
  Call CloseAgent

  ; The new programs first into the setup's own temporary folder, which nothing else holds.
  InitPluginsDir
  SetOutPath $PLUGINSDIR
  File "${PROGRAMS}/${AGENT}"
  File "${PROGRAMS}/${PLUGIN}"
  File "${PROGRAMS}/${UPDATER}"
  SetOutPath $INSTDIR

  DetailPrint "Nahrazuji programy…"
  StrCpy $Failed ""
  !insertmacro MoveAside ${AGENT} $OldAgent
  !insertmacro MoveAside ${PLUGIN} $OldPlugin
  !insertmacro MoveAside ${UPDATER} $OldUpdater
  !insertmacro PutNew ${AGENT} $NewAgent
  !insertmacro PutNew ${PLUGIN} $NewPlugin
  !insertmacro PutNew ${UPDATER} $NewUpdater
  ${If} $Failed != ""
    !insertmacro PutBack ${AGENT} $OldAgent $NewAgent
    !insertmacro PutBack ${PLUGIN} $OldPlugin $NewPlugin
    !insertmacro PutBack ${UPDATER} $OldUpdater $NewUpdater
    DetailPrint "Program $Failed nelze nahradit; programy zůstaly v původní verzi."
    MessageBox MB_OK|MB_ICONSTOP "Program $Failed ve složce $INSTDIR nelze nahradit.$\r$\n$\r$\nProgramy zůstaly v původní verzi." /SD IDOK
    SetErrorLevel ${EXIT_NOT_REPLACED}
    Quit
  ${EndIf}
  !insertmacro DeleteOld $OldAgent
  !insertmacro DeleteOld $OldPlugin
  !insertmacro DeleteOld $OldUpdater

  ; The autostart value exactly as "zx_agent.exe install" writes it: the program's path, in quotes
  ; when it holds a blank, in the 32-bit programs' view. The agent is not started here: started by
  ; an elevated setup it would run elevated for the whole session. update.exe starts it, or the
  ; next log-on does.
  SetRegView 32
  StrCpy $0 $AgentPath
  System::Call 'shlwapi::PathQuoteSpacesW(w r0r0)'
  WriteRegStr HKLM "${RUN_KEY}" "${AUTOSTART_VALUE}" $0

  WriteUninstaller "$INSTDIR\${UNINSTALLER}"
SectionEnd

; ---------------------------------------------------------------------------------------------
; The uninstaller leaves the main program's files (data.zxt, data.zxu, data.zxi, data.ini,
; Updates\) alone.

Section "Uninstall"
  DetailPrint "Ukončuji agenta Zavrometix…"
  Call un.CloseAgent
  SetRegView 32
  DeleteRegValue HKLM "${RUN_KEY}" "${AUTOSTART_VALUE}"
  Delete /REBOOTOK "$INSTDIR\${AGENT}"
  Delete /REBOOTOK "$INSTDIR\${PLUGIN}"
  Delete /REBOOTOK "$INSTDIR\${UPDATER}"
  ; Copies that an update moved aside while they ran.
  Delete /REBOOTOK "$INSTDIR\${AGENT}.old*"
  Delete /REBOOTOK "$INSTDIR\${PLUGIN}.old*"
  Delete /REBOOTOK "$INSTDIR\${UPDATER}.old*"
  Delete /REBOOTOK "$INSTDIR\${UNINSTALLER}"
SectionEnd
