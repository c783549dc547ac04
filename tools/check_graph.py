#!/usr/bin/env python3
"""Checks that the library graph the code follows is the one CMakeLists.txt declares.

usage: tools/check_graph.py BUILD_DIR   (from anywhere, after the build)

1. Links: every symbol a vorel_* static library leaves undefined is defined by the library itself,
   by a library it names in its USES, or outside the game's libraries (the C++ runtime, SDL,
   the sanitizers). Only the direct arrows count: a library that calls into platform through an
   inline function of a services header names platform as well.
2. Arrows: a library's own sources include headers only of the libraries it names (the include
   roots pass on along the arrows, so a header two arrows down would compile), and every library
   it names gives it something, a symbol or a header, so that no arrow stands without code behind it.
3. Includes: no include climbs with "../" (every include is written from the top of the tree).
4. Circles: ../shared/tools/include_circles.py finds no folder circle (skipped when ../shared is
   not beside the tree).
Exit 1 and a line per fault when any check fails.
"""
import os
import re
import subprocess
import sys

SOURCE_SUFFIXES = ('.h', '.hpp', '.cpp', '.cc', '.c')
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]', re.M)
# Symbols nm lists as defined: text, data, read-only, bss, weak, unique, common.
DEFINED = set('TtDdRrBbWwVvuiGgSsC')


def library_graph(build):
    """The declared arrows, folder -> the folders it names, as CMake wrote them."""
    graph = {}
    with open(os.path.join(build, 'library_graph.txt')) as f:
        for line in f:
            if ':' not in line:
                continue
            folder, uses = line.split(':', 1)
            graph[folder.strip()] = uses.split()
    return graph


def archive_name(folder):
    return 'libvorel_' + folder.replace('/', '_') + '.a'


def symbols(archive):
    """(defined, undefined) global symbols of a static library, mangled."""
    out = subprocess.run(['nm', '-g', '--no-sort', archive], capture_output=True, text=True,
                         check=True).stdout
    defined, undefined = set(), set()
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 2 and parts[0] == 'U':
            undefined.add(parts[1])
        elif len(parts) == 3 and parts[1] in DEFINED:
            defined.add(parts[2])
    return defined, undefined - defined


def demangle(name):
    try:
        return subprocess.run(['c++filt', name], capture_output=True, text=True).stdout.strip()
    except OSError:
        return name


def source_files(root, top):
    base = os.path.join(root, top)
    if os.path.isfile(base):
        return [top] if top.endswith(SOURCE_SUFFIXES) else []
    found = []
    for d, dirs, files in os.walk(base):
        dirs[:] = sorted(x for x in dirs if not x.startswith(('build', '.')))
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                found.append(os.path.relpath(os.path.join(d, name), root))
    return found


def included_folders(root, folder, folders):
    """Library folders whose headers the library's own sources (not its tests or main) include."""
    used = set()
    for path in source_files(root, folder):
        rest = path[len(folder) + 1:]
        if '/' in rest:  # tests/, main/ and sub-libraries are not the library's code
            continue
        with open(os.path.join(root, path), errors='replace') as f:
            for _, name in INCLUDE.findall(f.read()):
                for other in folders:  # longest first, so render3d/math wins over render3d
                    if name.startswith(other + '/'):
                        if other != folder:
                            used.add(other)
                        break
    return used


def check_links(build, graph, faults):
    """Returns, per library, the named libraries whose symbols it uses."""
    defined, undefined = {}, {}
    for folder in graph:
        archive = os.path.join(build, archive_name(folder))
        if os.path.exists(archive):
            defined[folder], undefined[folder] = symbols(archive)
            if not defined[folder]:  # nm's output not understood: the check would pass on nothing
                faults.append(f'link: no symbols read from {archive}')
    owners = {}
    for folder, names in defined.items():
        for name in names:
            owners.setdefault(name, set()).add(folder)
    symbol_users = {folder: set() for folder in graph}
    for folder, names in sorted(undefined.items()):
        allowed = set(graph[folder])
        wrong = {}
        for name in names:
            where = owners.get(name)
            if not where:
                continue  # outside the game's libraries
            if where & allowed:
                symbol_users[folder] |= where & allowed
            else:
                for other in sorted(where):
                    wrong.setdefault(other, []).append(name)
        for other, names_from in sorted(wrong.items()):
            sample = ', '.join(demangle(n) for n in sorted(names_from)[:3])
            faults.append(f'link: {folder} uses {len(names_from)} symbol(s) of {other}, which it does not '
                          f'name in USES (e.g. {sample})')
    return symbol_users


def check_arrows(root, graph, symbol_users, faults):
    folders = sorted(graph, key=len, reverse=True)
    for folder, uses in sorted(graph.items()):
        includes = included_folders(root, folder, folders)
        for used in sorted(includes - set(uses)):
            faults.append(f'arrow: {folder} includes headers of {used} but does not name it in USES')
        for used in uses:
            if used not in includes and used not in symbol_users.get(folder, set()):
                faults.append(f'arrow: {folder} names {used} in USES but neither includes its headers '
                              f'nor calls it')


def check_climbs(root, faults):
    for top in sorted(os.listdir(root)):
        if top.startswith(('build', '.')):
            continue
        for path in source_files(root, top):
            with open(os.path.join(root, path), errors='replace') as f:
                text = f.read()
            for n, line in enumerate(text.splitlines(), 1):
                m = INCLUDE.match(line)
                if m and ('../' in m.group(2) or m.group(2).startswith('./')):
                    faults.append(f'include: {path}:{n} climbs: {line.strip()}')


def check_circles(root, faults):
    tool = os.path.normpath(os.path.join(root, '..', 'shared', 'tools', 'include_circles.py'))
    if not os.path.exists(tool):
        print(f'check_graph: {tool} is not there; the circle check is skipped', file=sys.stderr, flush=True)
        return
    run = subprocess.run([sys.executable, tool, root], capture_output=True, text=True)
    if run.returncode != 0:
        faults.append('circles: ' + run.stdout.strip().replace('\n', '\n  '))


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    build = sys.argv[1]
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    graph = library_graph(build)
    faults = []
    symbol_users = check_links(build, graph, faults)
    check_arrows(root, graph, symbol_users, faults)
    check_climbs(root, faults)
    check_circles(root, faults)
    for fault in faults:
        print('check_graph:', fault, file=sys.stderr)
    if faults:
        return 1
    print(f'check_graph: {len(graph)} libraries follow their declared arrows')
    return 0


if __name__ == '__main__':
    sys.exit(main())
