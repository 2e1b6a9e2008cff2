#version 120
// The stars: each point in its own grey.
varying vec3 v_Color;

void main()
{
    gl_FragColor.rgb = v_Color;
    gl_FragColor.a = 1.0;
}
