// Names the user gives for what a command makes on the disk: a new file, a
// file's new name, a disk's name and ID. They go into a DOS command, so a
// byte the drive reads as syntax must not be in them.
#pragma once

// Why `name` cannot be the name of something new on the disk, or null when
// it can: besides what drive_name_problem refuses, the patterns * and ?
// (they would be taken as a search), an empty name, one longer than the
// drive's 16 characters (it would cut it), and control bytes and $A0 (the
// directory's padding, which would end the name).
const char* new_name_problem(const char* name);

// The same for a disk's ID: one or two bytes.
const char* disk_id_problem(const char* id);
