// Changes for the rest of the run, chosen from menus: the current area's own
// address, the active nodelist and the active identity; the " System
// Switches " dialog and the help index.
#pragma once

namespace tumek {

// A menu of the own addresses; the choice becomes the current area's.
// Nothing with fewer than two addresses.
void change_curr_addr();
// A menu of the configured nodelists; the choice is the one later lookups
// read. Nothing with fewer than two nodelists.
void change_nodelist();
// A menu of the identities; the choice gives the user name, the lastread
// file and the Hudson lastread offset. Nothing with one identity.
void change_username();
// The settings dialog; Ok applies the switches and shows the message again.
void set_switch();
// The help index, when a help file is configured.
void show_help();

}  // namespace tumek
