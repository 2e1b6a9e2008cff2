#version 110
// Halving a frame: the corners cover the band's rows of the target; the
// source is sampled upside down from its top row, over the share of its
// height the band fills, so the rows read back come top first.
attribute vec2 a_corner;
uniform float u_extent;
varying vec2 v_block;
void main() {
    vec2 t = a_corner * 0.5 + 0.5;
    v_block = vec2(t.x, 1.0 - t.y * u_extent);
    gl_Position = vec4(a_corner, 0.0, 1.0);
}
