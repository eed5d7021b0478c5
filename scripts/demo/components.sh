# Sourced by scripts/demo.sh: the components that the sample installation
# registers with the system, and the report on them after a run.
#
#   DemoTool Shell.dll   a COM server, registered with regsvr32 (it is the
#                        end-to-end tests' small server, built for the
#                        program's bitness: build/windows-x86/e2e_comserver32.dll
#                        registered by the 32-bit regsvr32 for the release,
#                        build/windows-x64/e2e_comserver.dll by the 64-bit one
#                        for the 64-bit build), listed in [ActiveX] and in
#                        [Files]
#   shared.ini           another vendor's INI file, UTF-16 with a byte-order
#                        mark, in which the installation added a value that
#                        [INIValues] lists
#
# Uses $wine, $WINEPREFIX, $root, $app and $program_bits from demo.sh.

if [[ $program_bits == 32 ]]; then
  com_server=$root/build/windows-x86/e2e_comserver32.dll
  com_regsvr32='C:\windows\syswow64\regsvr32.exe'
  com_view=/reg:32
else
  com_server=$root/build/windows-x64/e2e_comserver.dll
  com_regsvr32='C:\windows\system32\regsvr32.exe'
  com_view=/reg:64
fi
com_server_win='C:\Program Files\Demo Tool\DemoTool Shell.dll'
com_class_key='HKCR\CLSID\{6F1D2A47-3C58-4E0B-9A21-5D7E3B8C4F10}'
shared_ini="$WINEPREFIX/drive_c/ProgramData/Other Vendor/shared.ini"
[[ -f $com_server ]] || { echo "demo: build $com_server first (make demo does)"; exit 1; }

arrange_components() {
  cp "$com_server" "$app/DemoTool Shell.dll"
  "$wine" "$com_regsvr32" /s "$com_server_win" >/dev/null 2>&1
  mkdir -p "$(dirname "$shared_ini")"
  { printf '\xff\xfe'
    printf '; Plug-ins of Other Vendor'"'"'s editor\r\n[Plugins]\r\nSpell Check = C:\\Program Files\\Other Vendor\\spell.dll\r\nDemo Tool = C:\\Program Files\\Demo Tool\\DemoTool Shell.dll\r\n[Window]\r\nWidth=800\r\n' |
      iconv -f UTF-8 -t UTF-16LE
  } >"$shared_ini"
}

com_server_registered() { "$wine" reg query "$com_class_key" "$com_view" >/dev/null 2>&1; }

shared_ini_encoding() {
  case $(head -c 2 "$shared_ini" | od -An -tx1 | tr -d ' ') in
    fffe) echo "UTF-16 LE with byte-order mark" ;;
    feff) echo "UTF-16 BE with byte-order mark" ;;
    *) echo "no UTF-16 byte-order mark" ;;
  esac
}

show_shared_ini() {
  echo "     C:\\ProgramData\\Other Vendor\\shared.ini, $(shared_ini_encoding):"
  tail -c +3 "$shared_ini" | iconv -f UTF-16LE -t UTF-8 | tr -d '\r' | sed 's/^/     | /'
}

# Before a run.
describe_components() {
  echo "   Components:"
  if com_server_registered; then
    echo "     DemoTool Shell.dll   a $program_bits-bit COM server, registered: $com_class_key exists ($com_view)"
  else
    echo "     DemoTool Shell.dll   NOT registered"
  fi
  show_shared_ini
}

report_components() {
  echo "   [ActiveX] and [INIValues]:"
  if com_server_registered; then
    echo "     DemoTool Shell.dll   STILL REGISTERED: $com_class_key exists"
  else
    echo "     DemoTool Shell.dll   unregistered through regsvr32 /s /u: $com_class_key is gone"
  fi
  if tail -c +3 "$shared_ini" | iconv -f UTF-16LE -t UTF-8 | grep -q '^Demo Tool'; then
    echo "     shared.ini           the value Plugins\\Demo Tool STAYED"
  else
    echo "     shared.ini           the value Plugins\\Demo Tool removed: its line cut out, every other byte kept"
  fi
  show_shared_ini
}
