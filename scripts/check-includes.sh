#!/usr/bin/env bash
# The include rule of the windows: a window's class header is included only in its own folder,
# by start-up (mainwindow/Startup.cpp, which builds every window) and by a file that defines
# members of that window (a form's handlers may live in the folder of their subsystem). Every
# other reach from one window to another goes through common/ui/Windows.h. The GUI-free core
# includes no window folder. Prints the folder include graph and fails on a cycle in it.
set -euo pipefail
cd "$(dirname "$0")/.."

status=0
window_header='^(mainwindow/Form[15]|dialogs/Form[0-9]+|schedule/ui/Form6)\.h$'
core_file='^(platform|common|link|schedule)/[^/]+$'
gui_header='^(mainwindow|dialogs|[a-z]+/ui)/'

# "file header" for every project include of the product's sources.
includes() {
    grep -rE '^#include "[a-z]+/' --include='*.cpp' --include='*.h' \
        platform common link schedule mainwindow dialogs |
        sed -E 's/^([^:]+):#include "([^"]+)".*/\1 \2/'
}

while read -r file header; do
    if [[ $file =~ $core_file && $header =~ $gui_header ]]; then
        echo "$file: the GUI-free core includes $header"
        status=1
    fi
    [[ $header =~ $window_header ]] || continue
    [[ $(dirname "$file") == "$(dirname "$header")" || $file == mainwindow/Startup.cpp ]] && continue
    class=T$(basename "$header" .h)
    grep -qE "^[A-Za-z].*[ *&]${class}::[A-Za-z0-9_~]+\(" "$file" && continue
    echo "$file: includes $header; reach that window through common/ui/Windows.h"
    status=1
done < <(includes)

edges=$(includes | while read -r file header; do
    from=$(dirname "$file") to=$(dirname "$header")
    [[ $from != "$to" ]] && echo "$from -> $to"
done | sort -u)
echo "Folder includes:"
echo "$edges" | sed 's/^/  /'
if ! loop=$(sed 's/ -> / /' <<<"$edges" | tsort 2>&1 >/dev/null); then
    echo "Folder cycle:"
    echo "$loop"
    status=1
fi
exit $status
