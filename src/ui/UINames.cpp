#include "ui/UINames.h"

#include <cstring>

namespace ui_names {

namespace {

// In table order.
const char* const kTexts[kCount] = {
    "hudsegment_mp", "hudsegment_m01", "default_desc", "first_names", "last_names", "rank_names",
    "hudanimated", "hudcomponent", "english", "french", "italian", "german", "spanish", "ui/hud",
    "ui/frontend", "ui/gameui", "ui/netaccount", "ui/netui", "ui/netcomm", "ui/neterror", "ui/savegame",
    "ui/shared", "loadgame", "profile", "game", "profiletime", "options", "cinematicscreen", "hudbiomodicon",
    "hudcirclemeter", "hudcountdowntimer", "hudcurvedmeter", "hudicon", "hudinteger", "hudmeterbar",
    "hudplayertagsgroup", "hudplayerweaponreticle", "hudspinnerreticle", "hudprimaryweapongroup",
    "hudsecondaryweapongroup", "hudtaggroup", "hudtarget", "hudtextpopup", "hudvehicletarget",
    "hudvehicleweaponreticle", "hudweaponicon", "uieditint", "uiflatrectitem", "uifloatitem", "uiitemlist",
    "uilinesitem", "uimenu", "uimenuitem", "uimodelitem", "uioutlinerectitem", "uirotatedmodel", "uiscrollbar",
    "uislideritem", "uistatictextitem", "uimeterbarselector", "uitextlistselector", "uitextselector",
    "uikeyboard", "uikeyitem", "uidelkeyitem", "uiendkeyitem", "uishiftkeyitem", "uispacekeyitem", "uikeyrow",
    "uikeyrowmenu", "uidialogok", "uidialogokstart", "uidialogretrycancel", "uidialogbutton", "uidialogyesno",
    "uinotifier", "uiprogressdialog", "hudinventory", "hudfoot", "hudbotdom", "hudbotdomcam",
    "hudbotdom_combat", "hudbotdom_military", "hudbotdom_sentry", "hudbotdom_security", "hudbotdom_spider",
    "hudemplacement_chaingun", "hudemplacement_50cal", "hudemplacement_missile", "hudemplacement_antitank",
    "hudcar", "hudspeeder", "hudturretmech", "hudturrettank", "uiblankscreen", "igobjectivesscreen",
    "igsavescreen", "igloadscreen", "uispprofileselector", "uispprofilemenu", "optionsscreen",
    "controlsscreen", "netfriendsscreen", "festartscreen", "femainscreen", "femarkettingscreen",
    "feattractscreen", "hudmploadoutgroup", "uimpprofileselector", "uimpmapselector", "netuisetupscreen",
    "netuistartupscreen", "netuihttpscreen", "netuilobbyscreen", "netuilobbygamescreen",
    "netuilobbyhostscreen", "igmpdeathpausescreen", "igendgamescreen", "netaccountagreementscreen",
    "netaccountloginscreen", "netaccountcreate1screen", "netaccountcreate2screen", "mpdeleteprofilescreen",
    "netcommmainstatsscreen", "netcommclan1screen", "netcommclaninvitesscreen", "title_team1", "title_team2",
    "dialog_askquitlobby", "dialog_askquitlobby_notconn", "create_session_failed", "join_session_failed",
    "lan_query_sessions_failed", "network_interface_init_failed", "network_interface_timeout", "unknown",
    "full_session", "gametype_ctf", "gametype_dem", "gametype_dm", "gametype_hnt", "gametype_hot",
    "gametype_sas", "gametype_stf", "gametype_tac", "gametype_tdm", "biomod_strength_up", "biomod_speed_up",
    "biomod_neural_up", "fully_operational", "damage_reduced", "bioenergy_use_reduced", "return_normal",
    "player_revive", "player_revive_done", "no_target", "path_blocked", "botdom_ammo_too_low",
    "acquired_keycode", "acquired_login", "player_reloading", "player_no_items_in_that_category",
    "player_hands_full", "player_cant_drop", "player_save_for_later", "player_save_for_later_bio",
    "objectives_updated", "objective_completed", "status_corrupt", "status_empty", "dvd_removed",
    "memunit_gamecorrupt", "memunit_checking", "memunit_deleting", "memunit_deletesuccess",
    "memunit_deletefailed", "memunit_loading", "memunit_loadsuccess", "memunit_loadfailed",
    "memunit_overwriting", "memunit_overwritesuccess", "memunit_overwritefailed", "memunit_saving",
    "memunit_savesuccess", "memunit_savefailed", "patch_downloading", "patch_reading", "patch_saving",
    "uistylesheet", "ingamenetscreens", "sharedscreens", "netsharedscreens", "ui/netshared", "alt_fire",
    "biomod", "chat", "objective", "crouch", "cycle_biomod", "cycle_prim_down", "cycle_prim_up",
    "cycle_secondary", "fire", "inventory", "jump", "look", "melee", "movement", "pause", "reload",
    "secondary", "steering", "pitch", "unused", "zoom", "control_text_start", "control_text_select",
    "control_text_dup", "control_text_ddown", "control_text_dleft", "control_text_dright",
    "control_text_triangle", "control_text_square", "control_text_circle", "control_text_x", "control_text_l1",
    "control_text_l2", "control_text_r1", "control_text_r2", "control_text_l3", "control_text_r3",
    "control_text_lanalog", "control_text_ranalog", "accelerate", "brake_reverse", "exit", "exit_explode1",
    "exit_explode2", "emplacement_fire", "primary_fire", "secondary_fire", "turret_center",
};

vrk::Symbol* g_symbols = nullptr;

const vrk::Symbol& Empty() {
  static const vrk::Symbol* empty = new vrk::Symbol();
  return *empty;
}

int32_t IndexOf(const char* text) {
  for (int32_t i = 0; i < kCount; ++i) {
    if (std::strcmp(kTexts[i], text) == 0) return i;
  }
  return -1;
}

// The entry of a name the code knows is in the table.
const vrk::Symbol& Known(const char* text) {
  Init();
  return Get(IndexOf(text));
}

}  // namespace

void Init() {
  if (g_symbols != nullptr) return;
  // Never released: the names live as long as the program.
  g_symbols = new vrk::Symbol[kCount];
  for (int32_t i = 0; i < kCount; ++i) g_symbols[i] = vrk::Symbol(kTexts[i]);
}

bool IsInitialised() { return g_symbols != nullptr; }

const vrk::Symbol& Get(int32_t i) { return g_symbols != nullptr && i >= 0 && i < kCount ? g_symbols[i] : Empty(); }

const vrk::Symbol& Find(const char* text) { return text != nullptr ? Get(IndexOf(text)) : Empty(); }

const vrk::Symbol& cinematicscreen() { return Known("cinematicscreen"); }
const vrk::Symbol& uiblankscreen() { return Known("uiblankscreen"); }
const vrk::Symbol& uimenu() { return Known("uimenu"); }

}  // namespace ui_names
