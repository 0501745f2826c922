// Drawing the world as one camera sees it. The cells that hold the camera
// are found, the walk goes from them through the portals of the cell graph,
// narrowing a screen rectangle at every portal, and every cell reached is
// drawn clipped to the union of the rectangles through which it was seen.
// The camera cells also give the frame's fog and far clip (through the world
// environment). Objects that live in cells register with them as cell
// occupants and are drawn once per draw key by the cells that hold them.
#pragma once
#include <cstdint>

#include "foundation/Array.h"
#include "foundation/Matrix.h"
#include "foundation/MemCategory.h"
#include "foundation/Vector.h"
#include "foundation/WeakRef.h"
#include "render/device/View.h"
#include "world/cells/CellRef.h"

namespace vrk {

class CameraView;
class Cell;
class Portal;
class Scene;
struct Occluder;

// A rectangle of the screen in normalised units (0..1, y up), or the whole
// screen, or nothing.
struct ScreenRegion {
  uint8_t full = 0;   // the whole screen
  uint8_t empty = 1;  // no rectangle yet
  float minX = 0.0f, minY = 0.0f, maxX = 0.0f, maxY = 0.0f;

  static ScreenRegion Full() {
    ScreenRegion r;
    r.full = 1;
    return r;
  }
  // Grows the rectangle to hold the point; nothing when full.
  void AddPoint(float x, float y);
  // Full absorbs; an empty operand changes nothing.
  void Union(const ScreenRegion& other);
  // Full is neutral; with an empty operand the result is empty.
  void Intersect(const ScreenRegion& other);
  bool IsVisible() const { return full || !empty; }
  // The clip rectangle (x0, x1, y0, y1): the whole screen when full, the
  // rectangle, or zeros when empty.
  void GetClipRect(float out[4]) const;
  // Sets the rectangle as the render device's clip rectangle (when a frame
  // is being built).
  void Apply() const;
};

// A polygon in homogeneous clip space.
using ClipPoints = Array<Vector4>;

// Clips the polygon against one plane of the view volume: 0 x <= w,
// 1 x >= -w, 2 y >= -w, 3 y <= w, 4 z >= -w (near), 5 z <= w. True when an
// edge crossed the plane.
bool ClipPolygon(const ClipPoints& in, ClipPoints& out, int plane);
// The same with the plane moved: 0 x <= d w, 1 x >= d w, 2 y >= d w,
// 3 y <= d w, 4 z >= d w, 5 z <= d w.
bool ClipPolygon(const ClipPoints& in, ClipPoints& out, int plane, float d);

// The base of objects that live in cells: they register with the cells
// their bounds touch and with at most one scene, and are drawn at most once
// per draw key.
class CellOccupant {
 public:
  // Flag bits: bits 0 and 1 hide the object, bit 2 draws it without the
  // view's cull test.
  static constexpr uint32_t kHidden = 1u << 0;
  static constexpr uint32_t kHiddenToo = 1u << 1;
  static constexpr uint32_t kNoCull = 1u << 2;

  // category: the memory category of the list of cells.
  explicit CellOccupant(MemCategory category) : cells_(category) {}
  CellOccupant(const CellOccupant&) = delete;
  CellOccupant& operator=(const CellOccupant&) = delete;
  // Leaves every cell and the scene.
  virtual ~CellOccupant();
  // Draws the object for the key.
  virtual void Draw(int32_t drawKey) = 0;

  // Leaves every registered cell that is not in cells and registers with
  // the new ones.
  void SetCells(const Array<Cell*>& cells);
  int32_t GetCellCount() const { return cells_.GetCount(); }
  // Registered cell i, or null once that cell is gone.
  Cell* GetCell(int32_t i) const;
  // Leaves the old scene first.
  void SetScene(Scene* scene);
  void ClearScene();
  Scene* GetScene() const { return scene_; }

  uint32_t flags = 0;
  int32_t lastDrawKey = -1;
  Vector3 boundsCentre;
  float boundsRadius = 0.0f;

 private:
  friend class Scene;
  void LeaveCells();
  Array<WeakRef> cells_;
  Scene* scene_ = nullptr;
};

// Draws the occupants of a cell or a scene that are not hidden, not drawn
// for this key yet and not culled by the view (unless they skip the test).
void DrawCellObjects(const Array<CellOccupant*>& list, int32_t drawKey);

// Draws one visible cell for the key: its objects with the lights of cell
// drawing set; the cell keeps the key as its last draw key.
void DrawCell(Cell& cell, int32_t drawKey);

// The camera's last position inside a cell, used while the camera is
// outside every cell.
struct LastGoodPosition {
  Vector3 position;
  bool valid = false;
};

// The state of one world view's walk through the portals.
class WorldVisibility {
 public:
  // Portals of each kind followed at a time.
  static constexpr int kMaxPortalsPerList = 64;
  struct VisibleCell {
    Cell* cell = nullptr;
    ScreenRegion region;
  };

  // viewProjection maps world points to clip space (z from -w at the near
  // plane to w at the far plane).
  WorldVisibility(int32_t drawKey, const Matrix& viewProjection, const Vector3& cameraPosition, bool recordCells);

  // Records the cell as seen through the current region, then follows its
  // children's portals and its own.
  void VisitCell(Cell* cell, Cell* enteredFrom);
  // Narrows the region and mask through the portal (and by the active
  // occluders of the portal's cell when asked) and visits the cell behind
  // it when anything is left.
  void ThroughPortal(Portal* portal, bool useOccluders);
  // Draws every visible cell clipped to its region (and, when the walk
  // records cells, makes them the engine's visible-cell list).
  void DrawVisibleCells();
  VisibleCell* FindRecord(const Cell* cell);
  // The portal's rectangle on the screen for this walk (computed once).
  ScreenRegion GetScreenRegion(const Portal* portal);
  // What of the current region the occluder leaves visible: the whole
  // screen when it hides nothing, nothing when it hides all, else the
  // rectangle beside it.
  ScreenRegion GetOccluderRegion(const Occluder& occluder);

  // Marks of the walk: a marked cell is not entered again.
  void Mark(const Cell* cell);
  void Unmark(const Cell* cell);
  bool IsMarked(const Cell* cell) const;

  int32_t GetDrawKey() const { return drawKey_; }
  const Array<VisibleCell>& GetVisibleCells() const { return visible_; }

 private:
  void FollowPortals(Cell& cell, bool childPortals, bool useOccluders);

  uint32_t mask_ = 0xFFFFFFFFu;
  int32_t drawKey_;
  ScreenRegion current_ = ScreenRegion::Full();
  Array<VisibleCell> visible_{kMemVrkScene};
  Matrix viewProjection_;
  Vector3 cameraPosition_;
  bool recordCells_;
  Array<const Cell*> marked_{kMemVrkScene};
  struct CachedRegion {
    const Portal* portal;
    ScreenRegion region;
  };
  Array<CachedRegion> portalRegions_{kMemVrkScene};
  struct CachedOccluder {
    const Occluder* occluder;
    ScreenRegion region;
  };
  Array<CachedOccluder> occluderRegions_{kMemVrkScene};
};

// The view-projection of a camera (identity without a camera or with a
// field of view of 0).
void ComputeViewProjection(const CameraView* camera, Matrix& out);

// Draws the world for the camera through the scene's cells (below), then the
// second scene (when given) with a new draw key, then calls the callback
// (when given) and gives its result (0 without one). A view record given
// lends its viewport and, after the first view, its clear kind.
int32_t DrawWorldView(const ViewRecord* view, const CameraView* camera, Scene* scene, Scene* secondScene,
                      int32_t (*callback)(), LastGoodPosition* lastGood);
// Finds the camera cells, sets the fog and far clip from them, walks the
// portals, sets the view on the render device, draws the visible cells and
// then the scene's members and callbacks.
void RenderWorldView(const ViewRecord* view, const CameraView* camera, Scene* scene, LastGoodPosition* lastGood);
// The world view's first extra pass: for every active model texture view a
// new draw key and pass number, the view drawn into its shadow texture and
// projected (DrawModelTextureView), the render groups of the cells the view
// drew (viewPass) drawn again as its receivers, and the projection closed.
void DrawModelTextureViewPasses(const Array<Cell*>& drawnCells, int32_t viewPass);
// The view record of the world pass seen through camera (none: an identity
// orthographic view) with the viewport of view (when given) and the far
// clip farDistance; its clear kind is left to the caller.
void FillWorldViewRecord(ViewRecord& record, const ViewRecord* view, const CameraView* camera, float farDistance);

// The camera cells and the visible cells of the last view drawn for the
// world scene (which records them); null without a world scene.
void ClearViewCellLists();
const Array<CellRef>* GetViewCellList();
const Array<CellRef>* GetVisibleCellList();

}  // namespace vrk
